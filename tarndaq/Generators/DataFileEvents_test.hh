// Writing events of raw fragment products into a data file for the tests
// (DataFileWriter, the same layout RootOutput writes), and assembling the
// event of one sequence ID from several generators.
#ifndef tarndaq_Generators_DataFileEvents_test_hh
#define tarndaq_Generators_DataFileEvents_test_hh

#include "tarndaq/Generators/SimGenerator.hh"

#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Utilities/TypeName.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarntest {

using Fragments = std::vector<artdaq::Fragment>;

// One event: its number and its products ("daq", instance) by instance.
struct FileEvent {
  uint32_t event = 0;
  std::map<std::string, Fragments> products;
};

// Writes the events, all of run `run` subrun 1, with products under `label`
// made by `process`.
inline void writeEvents(std::string const& path, uint32_t run, std::vector<FileEvent> const& events,
                        std::string const& process = "DAQ", std::string const& label = "daq") {
  art::DataFileWriter w(path);
  w.writeProcessHistory({process});
  std::map<std::string, std::int64_t> ids;
  for (FileEvent const& e : events)
    for (auto const& [instance, frags] : e.products)
      if (!ids.count(instance))
        ids[instance] = w.addProduct({art::typeName<Fragments>(), label, instance, process});
  w.writeRun(art::RunID(run));
  w.writeSubRun(art::SubRunID(run, 1));
  for (FileEvent const& e : events) {
    std::vector<art::DataFileWriter::StoredProduct> products;
    for (auto const& [instance, frags] : e.products) {
      art::Wrapper<Fragments> const product(std::make_unique<Fragments>(frags));
      products.push_back({ids.at(instance), art::DictionaryRegistry::instance().write(
                                                art::typeName<Fragments>(), product)});
    }
    w.writeEvent(art::EventID(run, 1, e.event), products);
  }
  w.close();
}

// The event of sequence ID seq of run `run`: each generator's fragment under
// its kind, in the order of the generators.
inline FileEvent assemble(std::vector<tarn::SimGenerator const*> const& boards, uint32_t run,
                          uint64_t seq) {
  FileEvent e;
  e.event = static_cast<uint32_t>(seq);
  for (tarn::SimGenerator const* g : boards)
    e.products[g->kind()].push_back(g->fragmentAt(run, seq));
  return e;
}

}  // namespace tarntest

#endif
