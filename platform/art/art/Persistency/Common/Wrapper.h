// art::Wrapper<T>: the framework's envelope around a product of type T in an
// event. It owns the product; T needs no copy or move operations, since the
// product is kept where it was allocated.
#ifndef art_Persistency_Common_Wrapper_h
#define art_Persistency_Common_Wrapper_h

#include "art/Persistency/Common/EDProduct.h"

#include "cetlib/exception.h"

#include <memory>
#include <typeinfo>

namespace art {

template <class T>
class Wrapper : public EDProduct {
 public:
  // Takes ownership of p, which must not be null (throws cet::exception
  // "LogicError" when it is).
  explicit Wrapper(std::unique_ptr<T> p) : obj_(std::move(p)) {
    if (!obj_) throw cet::exception("LogicError") << "art::Wrapper made from a null product";
  }

  // The product; never null.
  T const* product() const { return obj_.get(); }
  T const* operator->() const { return obj_.get(); }
  bool isPresent() const { return true; }

  std::type_info const& productType() const override { return typeid(T); }
  void const* productAddress() const override { return obj_.get(); }

 private:
  std::unique_ptr<T> obj_;
};

}  // namespace art

#endif
