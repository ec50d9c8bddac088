/*
 * Answers one request body. processRequest first sets xmlrpc-c's limits, then runs
 * xmlRequestProblem over the raw text, and hands the body to the registry only if the scan finds
 * nothing; otherwise faultResponse builds the answer. The scan jumps from one '<' to the next with
 * just an index and a depth counter, so its memory does not grow with nesting.
 */
#include "tarndaq/RunControl/RequestLimits.hh"

#include <xmlrpc-c/base.h>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/xml.hpp>

#include <mutex>

namespace tarn {

namespace {

bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
  // compare clips at the end of s, so a prefix cut off there is simply no match; `at` must not
  // exceed s.size().
  return s.compare(at, prefix.size(), prefix) == 0;
}

// The index just past `terminator` from `from`, or npos.
std::size_t skipPast(std::string_view s, std::size_t from, std::string_view terminator) {
  std::size_t const at = s.find(terminator, from);
  return at == std::string_view::npos ? at : at + terminator.size();
}

// The index of the '>' that closes the start tag beginning at `from`,
// stepping over quoted attribute values; npos when the tag never closes.
std::size_t tagEnd(std::string_view s, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    char const c = s[i];
    // Inside quotes only the same quote character ends the value. For "<a x='>'>" scanned from
    // index 1 the result is 8, not the quoted '>' at 6.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

void applyValueLimits() {
  // The xmlrpc-c limits are global to the process, so they are set once even when several threads
  // bring requests.
  static std::once_flag once;
  std::call_once(once, [] {
    xmlrpc_limit_set(XMLRPC_NESTING_LIMIT_ID, kMaxValueNesting);
    xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, kMaxRequestBytes);
  });
}

}  // namespace

std::optional<RequestProblem> xmlRequestProblem(std::string_view body) {
  if (body.size() > kMaxRequestBytes) {
    return RequestProblem{xmlrpc_c::fault::CODE_LIMIT_EXCEEDED,
                          "the request has " + std::to_string(body.size()) +
                              " bytes, more than the limit of " + std::to_string(kMaxRequestBytes)};
  }
  int depth = 0;
  std::size_t i = body.find('<');
  while (i != std::string_view::npos) {
    std::size_t next;
    if (startsWith(body, i, "<?")) {
      next = skipPast(body, i + 2, "?>");
    } else if (startsWith(body, i, "<!--")) {
      // The search starts behind the opening mark, so its own dashes cannot serve as part of the
      // terminator.
      next = skipPast(body, i + 4, "-->");
    } else if (startsWith(body, i, "<![CDATA[")) {
      next = skipPast(body, i + 9, "]]>");
    } else if (startsWith(body, i, "<!")) {
      // Comments and CDATA sections also begin with "<!", so they must be tested before this
      // branch or they would be refused as declarations.
      return RequestProblem{xmlrpc_c::fault::CODE_REQUEST_REFUSED,
                            "markup declarations (<!DOCTYPE ...>, <!ENTITY ...>) are not accepted"};
    } else if (startsWith(body, i, "</")) {
      --depth;
      next = skipPast(body, i + 2, ">");
    } else {
      std::size_t const end = tagEnd(body, i + 1);
      if (end == std::string_view::npos) return std::nullopt;  // the parser reports it
      bool const selfClosing = body[end - 1] == '/';
      // The 128th open element still passes; the 129th start tag raises depth to 129 and is
      // refused. A self-closing tag has no end tag to lower the count again, so it is not counted.
      if (!selfClosing && ++depth > kMaxXmlDepth) {
        return RequestProblem{
            xmlrpc_c::fault::CODE_LIMIT_EXCEEDED,
            "elements nested more than " + std::to_string(kMaxXmlDepth) + " deep"};
      }
      next = end + 1;
    }
    if (next == std::string_view::npos) return std::nullopt;
    i = body.find('<', next);
  }
  return std::nullopt;
}

std::string faultResponse(int code, std::string const& text) {
  std::string xml;
  xmlrpc_c::fault const fault(text, static_cast<xmlrpc_c::fault::code_t>(code));
  xmlrpc_c::xml::generateResponse(xmlrpc_c::rpcOutcome(fault), &xml);
  return xml;
}

std::string processRequest(xmlrpc_c::registry const& registry, std::string const& body) {
  applyValueLimits();
  // This must precede processCall, whose parser would otherwise meet the nesting first.
  if (std::optional<RequestProblem> const problem = xmlRequestProblem(body)) {
    return faultResponse(problem->faultCode, "invalid request: " + problem->reason);
  }
  std::string response;
  registry.processCall(body, &response);
  return response;
}

}  // namespace tarn
