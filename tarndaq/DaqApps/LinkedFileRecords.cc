/*
 * Carries file records inside an ordinary product list: one function wraps them as products, the
 * other picks them out again by their type name.
 */
#include "tarndaq/DaqApps/LinkedFileRecords.hh"

#include "art/Framework/IO/Root/FileRecords.h"
#include "cetlib/exception.h"

#include <utility>

namespace tarn {

void appendFileRecords(transport::EventMessage& list) {
  for (auto const& r : art::FileRecords::instance().since(0)) {
    art::ProductDescription d;
    d.typeName = kLinkedFileRecordType;
    d.moduleLabel = r->name;
    list.products.push_back({d, r->bytes});
  }
}

// Splits the list in one pass; real products keep their order.
std::size_t takeFileRecords(transport::EventMessage& list) {
  std::size_t taken = 0;
  std::vector<transport::ProductBytes> products;
  for (auto& p : list.products) {
    if (p.description.typeName != kLinkedFileRecordType) {
      products.push_back(std::move(p));
      continue;
    }
    // A refusal means the name is already held with other bytes. The same record arriving from
    // several builders is therefore accepted, and counted each time.
    if (!art::FileRecords::instance().add(p.description.moduleLabel, std::move(p.bytes)))
      throw cet::exception("DAQ") << "file record '" << p.description.moduleLabel
                                  << "' from an event builder differs from the one of that name "
                                     "already held; nothing is written with it";
    ++taken;
  }
  list.products = std::move(products);
  return taken;
}

}  // namespace tarn
