// HttpGuard: what the run-control server checks of an HTTP request before it
// reads the body. Run control has no login, so the server must at least make
// sure that a request comes from a program that means to command it, not
// from a web page that a browser on the same machine happens to show:
//
//  - Host must name this server: "localhost", a loopback address, the
//    listening address, and, when listening beyond loopback, the machine's
//    own host name or any numeric address. A page that reaches the port
//    through another name (DNS rebinding) is refused.
//  - Origin, which browsers send with cross-site requests, must be absent or
//    this server's own ("http://" followed by the Host header).
//  - Content-Type must be text/xml, which a page cannot send to another
//    origin without the browser first asking the server for leave (a
//    preflight the server never grants). Forms and plain fetches send
//    text/plain, form or multipart types.
//  - Content-Length may not pass kMaxRequestBytes.
#ifndef tarndaq_RunControl_HttpGuard_hh
#define tarndaq_RunControl_HttpGuard_hh

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct HttpRefusal {
  int status;          // 400, 403, 413 or 415
  std::string reason;  // one line for the answer's body and the log
};

// The headers of one request that the guard looks at; absent headers are
// null.
struct HttpRequestHead {
  std::string_view method;
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> contentType;
  std::optional<std::string_view> contentLength;
};

class HttpGuard {
 public:
  // `listenAddress`: the numeric address the server listens on ("127.0.0.1",
  // "::1", "0.0.0.0", "::" or a local address). `hostName`: the machine's
  // own name, accepted in Host when the server listens beyond loopback.
  HttpGuard(std::string listenAddress, std::string hostName);

  // The refusal of a request with these headers, or nothing when it may be
  // read. POST requests must carry Content-Type text/xml (parameters such as
  // charset allowed); other methods are left to the router, which answers
  // them 404 or 405.
  std::optional<HttpRefusal> check(HttpRequestHead const& head) const;

  // True when `host` (a Host header: a name or numeric address, IPv6 in
  // brackets, with or without ":port") names this server.
  bool hostAllowed(std::string_view host) const;

 private:
  std::string listenAddress_;
  std::string hostName_;
  bool loopbackOnly_;
  bool wildcard_;
};

}  // namespace tarn

#endif
