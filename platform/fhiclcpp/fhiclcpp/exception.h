// fhicl::exception: the error thrown by every operation of the configuration
// layer. Its category names the kind of failure ("fhicl::cant_find",
// "fhicl::type_mismatch", "fhicl::parse_error", "fhicl::cant_insert"); its
// message names the key (full dotted path) or the file, line and column of
// the offending text, with the chain of #include lines that led there.
#ifndef fhiclcpp_exception_h
#define fhiclcpp_exception_h

#include "cetlib/exception.h"

#include <string>

namespace fhicl {

enum error {
  cant_find,      // a key, a referenced name or a file does not exist
  type_mismatch,  // a value cannot be read as the requested type
  parse_error,    // the text is not valid configuration language
  cant_insert     // put() into a key that is taken or cannot be made
};

class exception : public cet::exception {
 public:
  // An exception of category "fhicl::<name of e>" with message `what`;
  // more text may be streamed in afterwards.
  explicit exception(error e, std::string const& what = {});

  // The kind of failure given at construction.
  error categoryCode() const noexcept { return code_; }

 private:
  error code_;
};

// "cant_find", "type_mismatch", ... : the name of an error kind.
char const* errorName(error e);

}  // namespace fhicl

#endif
