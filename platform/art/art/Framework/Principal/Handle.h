// art::Handle<T>: what Event::getByLabel fills in: the product found (valid
// handle) or why none was found (invalid handle). Dereferencing an invalid
// handle (operator*, operator->, product()) throws cet::exception
// "ProductNotFound" naming the type, label, instance and event asked for.
// art::ValidHandle<T> is a handle that is known to be valid.
// A handle points into the event it came from and must not outlive it.
#ifndef art_Framework_Principal_Handle_h
#define art_Framework_Principal_Handle_h

#include "art/Persistency/Provenance/ProductDescription.h"
#include "art/Utilities/TypeName.h"

#include <string>

namespace art {

namespace detail {
// Throws "ProductNotFound" with why (or, when empty, a note that the handle
// of type typeName was never filled).
[[noreturn]] void throwProductNotFound(std::string const& why, std::string const& typeName);
}  // namespace detail

template <class T>
class Handle {
 public:
  Handle() = default;

  bool isValid() const { return prod_ != nullptr; }
  // Whether a lookup was made and found nothing.
  bool failedToGet() const { return prod_ == nullptr && !whyFailed_.empty(); }

  T const& operator*() const { return *product(); }
  T const* operator->() const { return product(); }
  // The product; throws "ProductNotFound" when the handle is invalid.
  T const* product() const {
    if (prod_ == nullptr) detail::throwProductNotFound(whyFailed_, typeName<T>());
    return prod_;
  }
  // Description of the product; null when invalid.
  ProductDescription const* provenance() const { return desc_; }
  // Makes the handle invalid again (as default-constructed).
  void clear() { *this = Handle(); }

  // Used by the framework: a valid handle.
  Handle(T const* prod, ProductDescription const* desc) : prod_(prod), desc_(desc) {}
  // Used by the framework: an invalid handle remembering why.
  static Handle failed(std::string why) {
    Handle h;
    h.whyFailed_ = std::move(why);
    return h;
  }

 private:
  T const* prod_ = nullptr;
  ProductDescription const* desc_ = nullptr;
  std::string whyFailed_;
};

template <class T>
class ValidHandle {
 public:
  // h must be valid (Event::getValidHandle checks this).
  explicit ValidHandle(Handle<T> const& h) : prod_(h.product()), desc_(h.provenance()) {}

  bool isValid() const { return true; }
  T const& operator*() const { return *prod_; }
  T const* operator->() const { return prod_; }
  T const* product() const { return prod_; }
  ProductDescription const* provenance() const { return desc_; }

 private:
  T const* prod_;
  ProductDescription const* desc_;
};

}  // namespace art

#endif
