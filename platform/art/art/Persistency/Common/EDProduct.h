// art::EDProduct: the type-erased base of every product held in an event
// (always an art::Wrapper<T>). Callers get at the product through
// art::Handle or by casting to the Wrapper of the expected type.
#ifndef art_Persistency_Common_EDProduct_h
#define art_Persistency_Common_EDProduct_h

#include <typeinfo>

namespace art {

class EDProduct {
 public:
  virtual ~EDProduct() = default;
  // The type of the wrapped product.
  virtual std::type_info const& productType() const = 0;
  // The wrapped product, as an untyped pointer.
  virtual void const* productAddress() const = 0;
};

}  // namespace art

#endif
