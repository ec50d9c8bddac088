/*
 * Looks products up in the event principal and holds a module's own puts back in pending_ until
 * commit moves them there. A put passes through declared, which checks it, and then putImpl, which
 * queues it. Lookups go to the principal only, so a module cannot read back what it has just put
 * before commit runs.
 */
#include "art/Framework/Principal/Event.h"

#include "art/Framework/Core/ProductDeclarations.h"

#include "cetlib/exception.h"

#include <sstream>

namespace art {

Event::Event(EventPrincipal& ep, ModuleDescription const& md, ProductDeclarations const* declared)
    : ep_(ep), md_(md), declared_(declared) {}

Event::~Event() = default;

Principal::Found Event::findProduct(std::string const& typeName, InputTag const& tag,
                                    std::string& whyNotFound) const {
  Principal::Found f = ep_.find(typeName, tag.label(), tag.instance(), tag.process());
  // whyNotFound is written only on failure, so the text is built just for lookups that need it.
  if (f.product == nullptr) {
    std::ostringstream os;
    os << "no product of type '" << typeName << "' with module label '" << tag.label()
       << "' and instance name '" << tag.instance() << "'";
    if (!tag.process().empty()) os << " from process '" << tag.process() << "'";
    os << " in " << ep_.id();
    whyNotFound = os.str();
  }
  return f;
}

std::string Event::wrongType(std::string const& typeName, InputTag const& tag) const {
  std::ostringstream os;
  os << "the product '" << tag.encode() << "' of type '" << typeName << "' in " << ep_.id()
     << " holds an object of another C++ type (mismatched libraries?)";
  return os.str();
}

ProductDescription const& Event::declared(std::string const& typeName,
                                          std::string const& instance) const {
  // A null declared_ takes the same path as an undeclared product, so every put is refused.
  ProductDescription const* d = declared_ ? declared_->find(typeName, instance) : nullptr;
  if (d == nullptr)
    throw cet::exception("ProductPutFailure")
        << "module '" << md_.moduleLabel << "' puts a product of type '" << typeName
        << "' with instance name '" << instance << "' in " << ep_.id()
        << " without declaring it with produces<" << typeName << ">(\"" << instance
        << "\") in its constructor";
  // Catches duplicates while they are still queued. After commit this list is empty, and the
  // principal's own check on put takes over.
  for (auto const& p : pending_)
    if (p.first == *d)
      throw cet::exception("ProductPutFailure")
          << "module '" << md_.moduleLabel << "' puts the product " << *d << " twice in "
          << ep_.id();
  return *d;
}

void Event::nullPut(ProductDescription const& d) const {
  throw cet::exception("ProductPutFailure")
      << "module '" << md_.moduleLabel << "' puts a null product for " << d << " in " << ep_.id();
}

void Event::putImpl(ProductDescription const& d, std::unique_ptr<EDProduct> p) {
  // Copies the description, because d refers to an object this class does not own.
  pending_.emplace_back(d, std::move(p));
}

void Event::commit() {
  for (auto& p : pending_) ep_.put(p.first, std::move(p.second));
  pending_.clear();
}

}  // namespace art
