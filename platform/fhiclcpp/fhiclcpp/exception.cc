/*
 * Turns an error code into the category text, such as "fhicl::cant_find", given to cet::exception,
 * while code_ keeps the code itself; unlisted values become "unknown".
 */
#include "fhiclcpp/exception.h"

namespace fhicl {

char const* errorName(error e) {
  switch (e) {
    case cant_find:
      return "cant_find";
    case type_mismatch:
      return "type_mismatch";
    case parse_error:
      return "parse_error";
    case cant_insert:
      return "cant_insert";
  }
  return "unknown";
}

exception::exception(error e, std::string const& what)
    : cet::exception(std::string("fhicl::") + errorName(e), what), code_(e) {}

}  // namespace fhicl
