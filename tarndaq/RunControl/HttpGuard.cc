/*
 * Decides from a request's headers alone whether it may go on, and gives a status and reason when
 * it may not. The constructor reduces the listening address to two flags, loopback-only and
 * wildcard, and hostAllowed weighs these against the Host value, compared in binary form when it
 * is numeric. check returns the first refusal it meets: Host and Origin for every method, then
 * media type and length for POST. Both methods are const and leave the guard as it was built.
 */
#include "tarndaq/RunControl/HttpGuard.hh"

#include "tarndaq/RunControl/RequestLimits.hh"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tarn {

namespace {

// The size test comes first, so a longer name that merely starts with an allowed one fails, and
// std::equal cannot run past the end of b. The casts matter because std::tolower is undefined for
// negative char values.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A numeric address in binary form (4 or 16 bytes), or nothing for a name.
struct Address {
  int family = 0;
  unsigned char bytes[16] = {};
};

// inet_pton needs a terminated string, hence the copy. Binary form makes spellings comparable:
// "::1" and "0:0:0:0:0:0:0:1" give the same 16 bytes. Text such as "127.evil.example" is no number
// and yields nothing, so it never counts as loopback.
std::optional<Address> parseAddress(std::string_view text) {
  std::string const s(text);
  Address a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (inet_pton(AF_INET6, s.c_str(), a.bytes) == 1) {
    a.family = AF_INET6;
    return a;
  }
  return std::nullopt;
}

bool sameAddress(Address const& a, Address const& b) {
  // The family is compared first because it fixes how many bytes count: 4 for IPv4, 16 for IPv6.
  return a.family == b.family && std::memcmp(a.bytes, b.bytes, a.family == AF_INET ? 4 : 16) == 0;
}

bool isLoopback(Address const& a) {
  if (a.family == AF_INET) return a.bytes[0] == 127;
  static unsigned char const one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(a.bytes, one, 16) == 0;
}

bool isWildcard(Address const& a) {
  static unsigned char const zero[16] = {};
  return std::memcmp(a.bytes, zero, a.family == AF_INET ? 4 : 16) == 0;
}

// The name or address of a Host header without its port: "[::1]:80" ->
// "::1", "example:80" -> "example". Nothing when the header is malformed.
std::optional<std::string_view> hostPart(std::string_view host) {
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') {
    std::size_t const close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view const rest = host.substr(close + 1);
    // After the bracket only a port may follow, so "[::1]x" is malformed. The port's own text is
    // not examined.
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    // For "[::1]:80" the bracket closes at index 4, so three characters from index 1 give "::1".
    return host.substr(1, close - 1);
  }
  std::size_t const colon = host.find(':');
  if (colon != std::string_view::npos && host.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address must be in brackets
  }
  // Without a colon this is the whole text; ":5300" gives an empty name, which hostAllowed turns
  // down.
  return host.substr(0, colon);
}

// The media type of a Content-Type header, without parameters and blanks.
std::string_view mediaType(std::string_view value) {
  value = value.substr(0, value.find(';'));
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
    value.remove_suffix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
    value.remove_prefix(1);
  return value;
}

// The Content-Length value as a number; nothing when it is not a plain
// decimal or too large to hold.
std::optional<unsigned long long> contentLength(std::string_view text) {
  // Eighteen digits stay below 10^18, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

}  // namespace

HttpGuard::HttpGuard(std::string listenAddress, std::string hostName)
    : listenAddress_(std::move(listenAddress)), hostName_(std::move(hostName)) {
  // A listening address that is not numeric leaves both flags false.
  std::optional<Address> const a = parseAddress(listenAddress_);
  loopbackOnly_ = a && isLoopback(*a);
  wildcard_ = a && isWildcard(*a);
}

bool HttpGuard::hostAllowed(std::string_view header) const {
  std::optional<std::string_view> const name = hostPart(header);
  if (!name || name->empty()) return false;
  if (equalNoCase(*name, "localhost")) return true;
  std::optional<Address> const a = parseAddress(*name);
  if (a) {
    if (isLoopback(*a)) return true;
    if (isWildcard(*a)) return false;  // "every interface" is no address to reach
    std::optional<Address> const listening = parseAddress(listenAddress_);
    if (listening && sameAddress(*a, *listening)) return true;
    // When listening on every interface, the guard has no single address to compare with, so any
    // other numeric one passes.
    return wildcard_;
  }
  return !loopbackOnly_ && !hostName_.empty() && equalNoCase(*name, hostName_);
}

std::optional<HttpRefusal> HttpGuard::check(HttpRequestHead const& head) const {
  if (!head.host) return HttpRefusal{400, "the request has no Host header"};
  if (!hostAllowed(*head.host)) {
    return HttpRefusal{403, "the Host header does not name this server"};
  }
  if (head.origin && !equalNoCase(*head.origin, "http://" + std::string(*head.host))) {
    return HttpRefusal{403, "requests from another origin are refused"};
  }
  if (head.method != "POST") return std::nullopt;
  if (!head.contentType || !equalNoCase(mediaType(*head.contentType), "text/xml")) {
    return HttpRefusal{415, "run-control requests must have Content-Type text/xml"};
  }
  // A request without a length, such as a chunked one, passes here with its size unchecked.
  if (head.contentLength) {
    std::optional<unsigned long long> const n = contentLength(*head.contentLength);
    if (!n) return HttpRefusal{400, "the Content-Length header is not a number"};
    if (*n > kMaxRequestBytes) {
      return HttpRefusal{413, "the request is too large: " + std::to_string(*n) +
                                  " bytes, the limit is " + std::to_string(kMaxRequestBytes)};
    }
  }
  return std::nullopt;
}

}  // namespace tarn
