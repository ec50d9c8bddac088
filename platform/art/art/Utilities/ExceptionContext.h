// Adding context to errors as they leave a module, a service or the source:
// inside a catch block, rethrowWithContext turns the exception being handled
// (cet::exception, std::exception, a thrown string or anything else) into a
// cet::exception that keeps the original category and message and adds a
// line saying what the framework was doing ("while calling produce of module
// 'huff' (TarnCompression) for run: 1 subRun: 0 event: 3").
#ifndef art_Utilities_ExceptionContext_h
#define art_Utilities_ExceptionContext_h

#include <string>

namespace art {

// Must be called while an exception is being handled.
[[noreturn]] void rethrowWithContext(std::string const& context);

// Category and message of the exception being handled, as one text:
// "<category>: <message>". Must be called while an exception is being handled.
std::string describeCurrentException();

}  // namespace art

#endif
