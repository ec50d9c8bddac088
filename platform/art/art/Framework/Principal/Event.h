// art::Event: a module's view of one event. Modules read products with
// getByLabel and, if they declared them with produces<T>(instance), add
// products with put. Products put by a module become visible to the other
// modules when the module's callback has returned.
// The framework creates one Event per module call; modules use it only
// during that call.
#ifndef art_Framework_Principal_Event_h
#define art_Framework_Principal_Event_h

#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Principal/Principals.h"
#include "art/Persistency/Provenance/ModuleDescription.h"
#include "art/Utilities/InputTag.h"
#include "art/Utilities/TypeName.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace art {

class ProductDeclarations;

class Event {
 public:
  // Used by the framework: the view of ep for module md, which may put the
  // products in declared (null: the module may put nothing).
  Event(EventPrincipal& ep, ModuleDescription const& md, ProductDeclarations const* declared);
  Event(Event const&) = delete;
  Event& operator=(Event const&) = delete;
  ~Event();

  EventID const& id() const { return ep_.id(); }
  RunNumber_t run() const { return ep_.id().run(); }
  SubRunNumber_t subRun() const { return ep_.id().subRun(); }
  EventNumber_t event() const { return ep_.id().event(); }
  std::string const& processName() const { return md_.processName; }

  // Looks up the product of type T with this label and instance (from the
  // most recent process that made one). Returns whether it was found; h is
  // valid exactly then, and otherwise remembers what was asked for.
  template <class T>
  bool getByLabel(std::string const& label, std::string const& instance, Handle<T>& h) const {
    return getByTag(InputTag(label, instance), h);
  }
  // As above, with "label", "label:instance" or "label:instance:process".
  template <class T>
  bool getByLabel(InputTag const& tag, Handle<T>& h) const {
    return getByTag(tag, h);
  }
  // The product, or throws cet::exception "ProductNotFound".
  template <class T>
  ValidHandle<T> getValidHandle(InputTag const& tag) const {
    Handle<T> h;
    getByTag(tag, h);
    return ValidHandle<T>(h);
  }

  // Adds a product of type T with this instance name. Throws cet::exception
  // "ProductPutFailure" when the module did not declare (T, instance), when
  // it was put already in this event, or when product is null.
  template <class T>
  void put(std::unique_ptr<T> product, std::string const& instance = "") {
    ProductDescription const& d = declared(typeName<T>(), instance);
    if (!product) nullPut(d);
    putImpl(d, std::make_unique<Wrapper<T>>(std::move(product)));
  }

  // Used by the framework: moves the products put so far into the event.
  void commit();
  // The principal behind this view (for the framework and output modules).
  EventPrincipal const& principal() const { return ep_; }

 private:
  template <class T>
  bool getByTag(InputTag const& tag, Handle<T>& h) const {
    std::string why;
    Principal::Found f = findProduct(typeName<T>(), tag, why);
    auto const* w = f.product ? dynamic_cast<Wrapper<T> const*>(f.product) : nullptr;
    if (w == nullptr) {
      h = Handle<T>::failed(f.product ? wrongType(typeName<T>(), tag) : why);
      return false;
    }
    h = Handle<T>(w->product(), f.description);
    return true;
  }
  Principal::Found findProduct(std::string const& typeName, InputTag const& tag,
                               std::string& whyNotFound) const;
  std::string wrongType(std::string const& typeName, InputTag const& tag) const;
  ProductDescription const& declared(std::string const& typeName,
                                     std::string const& instance) const;
  [[noreturn]] void nullPut(ProductDescription const& d) const;
  void putImpl(ProductDescription const& d, std::unique_ptr<EDProduct> p);

  EventPrincipal& ep_;
  ModuleDescription const& md_;
  ProductDeclarations const* declared_;
  std::vector<std::pair<ProductDescription, std::unique_ptr<EDProduct>>> pending_;
};

}  // namespace art

#endif
