// The limits every run-control request is held to before and while xmlrpc-c
// reads it, and the one entry point that dispatches a request body to the
// command methods. The HTTP server and the rpc fuzz target both go through
// processRequest, so that what the fuzzer checks is what the server does.
//
// A request body comes from whoever reaches the port: it is bounded in size
// (kMaxRequestBytes), in element nesting (kMaxXmlDepth, checked by a scan
// that builds nothing, before the parser builds its tree recursively) and in
// XML-RPC value nesting (kMaxValueNesting, xmlrpc-c's own limit), and it may
// not declare a document type: entity declarations would let a few hundred
// bytes expand to megabytes inside the parser.
#ifndef tarndaq_RunControl_RequestLimits_hh
#define tarndaq_RunControl_RequestLimits_hh

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xmlrpc_c {
class registry;
}

namespace tarn {

inline constexpr std::size_t kMaxRequestBytes = 512 * 1024;
inline constexpr int kMaxXmlDepth = 128;
inline constexpr int kMaxValueNesting = 32;

// Why a request body may not be handed to the XML parser: the XML-RPC fault
// code it is answered with and the reason.
struct RequestProblem {
  int faultCode;  // xmlrpc_c::fault::CODE_LIMIT_EXCEEDED or CODE_REQUEST_REFUSED
  std::string reason;
};

// The problem of `body`, or nothing when the parser may read it: larger than
// kMaxRequestBytes or elements nested more than kMaxXmlDepth deep (limit
// exceeded), a <!DOCTYPE ...> or other markup declaration (refused).
// Malformed markup that is none of these is left to the parser, which
// answers it with a fault.
std::optional<RequestProblem> xmlRequestProblem(std::string_view body);

// The XML-RPC response to the request `body`: a fault whose text starts with
// "invalid request: " when xmlRequestProblem refuses it, otherwise whatever
// the registry's method answers (faults for malformed calls, wrong parameters
// and unknown methods). Throws nothing that the registry does not.
std::string processRequest(xmlrpc_c::registry const& registry, std::string const& body);

// An XML-RPC fault response with `code` and `text`.
std::string faultResponse(int code, std::string const& text);

}  // namespace tarn

#endif
