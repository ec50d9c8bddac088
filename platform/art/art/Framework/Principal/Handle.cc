/*
 * Turns an invalid handle's stored reason into a ProductNotFound exception; an empty reason means
 * no failed lookup was recorded, so the type is named instead.
 */
#include "art/Framework/Principal/Handle.h"

#include "cetlib/exception.h"

namespace art {
namespace detail {

void throwProductNotFound(std::string const& why, std::string const& typeName) {
  if (why.empty())
    throw cet::exception("ProductNotFound") << "a handle to a product of type '" << typeName
                                            << "' was used before any product was looked up for it";
  throw cet::exception("ProductNotFound") << why;
}

}  // namespace detail
}  // namespace art
