/*
 * Turns whatever exception is in flight into a category and a message, which are then either
 * thrown again with a context line or returned as text.
 */
#include "art/Utilities/ExceptionContext.h"

#include "art/Utilities/TypeName.h"

#include "cetlib/exception.h"

#include <exception>
#include <typeinfo>

namespace art {
namespace {

// Category and message of the exception being handled.
std::pair<std::string, std::string> currentException() {
  try {
    // Rethrows the exception in flight so that the handlers below can sort it by type; with none
    // in flight this would call std::terminate.
    throw;
  } catch (cet::exception const& e) {
    return {e.category(), e.explain_self()};
  } catch (std::exception const& e) {
    return {"StdException", friendlyTypeName(typeid(e)) + ": " + e.what()};
  } catch (std::string const& s) {
    return {"UnknownException", "a string was thrown: " + s};
  } catch (char const* s) {
    return {"UnknownException", std::string("a string was thrown: ") + (s ? s : "(null)")};
  } catch (...) {
    return {"UnknownException", "an exception of unknown type was thrown"};
  }
}

}  // namespace

void rethrowWithContext(std::string const& context) {
  auto const [category, message] = currentException();
  // The category survives repeated calls, and each call appends one more indented line.
  throw cet::exception(category) << message << "\n  " << context;
}

std::string describeCurrentException() {
  auto const [category, message] = currentException();
  return category + ": " + message;
}

}  // namespace art
