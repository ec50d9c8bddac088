// art::Principal: the products of one event (or run, or subrun), each with
// its description. A product is either present or lazy: a lazy product is
// made by its provider (for example read from a data file) the first time a
// module or output asks for it, and kept from then on.
//
// Lookups by (type, label, instance) with no process name find the product
// of the most recent process: processes are ordered by the process history
// (oldest first) that the source gives, with the current process last.
// Callers keep the principal alive while they use products or descriptions
// taken from it.
#ifndef art_Framework_Principal_Principal_h
#define art_Framework_Principal_Principal_h

#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Provenance/ProductDescription.h"
#include "art/Utilities/TypeName.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace art {

class Principal {
 public:
  using Provider = std::function<std::unique_ptr<EDProduct>()>;
  using BytesProvider = std::function<std::vector<unsigned char>()>;

  // processHistory: the processes whose products the principal may hold,
  // oldest first; the current process should be the last.
  explicit Principal(std::vector<std::string> processHistory = {});
  Principal(Principal const&) = delete;
  Principal& operator=(Principal const&) = delete;
  virtual ~Principal();

  // Adds a present product. Throws cet::exception "ProductPutFailure" when
  // the principal already holds a product with this description, or p is null.
  void put(ProductDescription const& d, std::unique_ptr<EDProduct> p);
  // Adds a product of type T under (label, instance, process).
  template <class T>
  void put(std::unique_ptr<T> p, std::string const& label, std::string const& instance,
           std::string const& process) {
    put(ProductDescription{typeName<T>(), label, instance, process},
        std::make_unique<Wrapper<T>>(std::move(p)));
  }
  // Adds a lazy product: provider is called once, at the first request, and
  // must return a product of the described type.
  void putLazy(ProductDescription const& d, Provider provider);
  // Adds a lazy product whose bytes come from bytes() and are turned into the
  // product by the dictionary of its type (art/Persistency/Dictionary).
  void putLazyBytes(ProductDescription const& d, BytesProvider bytes);

  struct Found {
    EDProduct const* product = nullptr;
    ProductDescription const* description = nullptr;
  };
  // The product of the given type, label and instance from the given process
  // (or the most recent one when process is empty), made now if it is lazy;
  // an empty Found when there is none. Errors of a lazy provider propagate.
  Found find(std::string const& typeName, std::string const& label, std::string const& instance,
             std::string const& process) const;

  // The descriptions of all products, in the order they were added.
  std::vector<ProductDescription> descriptions() const;
  // The product with this description, made now if lazy; null if absent.
  EDProduct const* product(ProductDescription const& d) const;
  // Whether the product with this description exists and has been made.
  bool isMade(ProductDescription const& d) const;
  // The stored bytes of a lazy product put with putLazyBytes that nothing
  // has asked for yet (so that an output can write them as they are,
  // without making the product and turning it into bytes again); nothing
  // for any other product. Errors of the bytes provider propagate.
  std::optional<std::vector<unsigned char>> unmadeBytes(ProductDescription const& d) const;
  std::size_t size() const { return entries_.size(); }

  std::vector<std::string> const& processHistory() const { return processHistory_; }

 private:
  struct Entry {
    ProductDescription description;
    mutable std::unique_ptr<EDProduct> product;
    mutable Provider provider;
    mutable BytesProvider bytes;  // putLazyBytes only, until the product is made
  };
  Entry const* entryFor(ProductDescription const& d) const;
  EDProduct const* resolve(Entry const& e) const;
  int processRank(std::string const& process) const;

  std::vector<std::string> processHistory_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace art

#endif
