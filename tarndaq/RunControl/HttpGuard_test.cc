// The run-control server's request guard: which Host, Origin and
// Content-Type headers a request may carry, for a server on loopback, on a
// machine address and on every interface.
#include "tarndaq/RunControl/HttpGuard.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarn::HttpGuard;
using tarn::HttpRequestHead;

// One row: the address the guard is built with, the Host header it is shown, and whether that
// header must pass.
struct HostCase {
  char const* listen;
  char const* host;
  bool allowed;
};

TEST(HttpGuard, HostNamesThisServerExactly) {
  std::vector<HostCase> const cases{
      {"127.0.0.1", "127.0.0.1:5300", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "localhost:5300", true},
      {"127.0.0.1", "LocalHost", true},
      {"127.0.0.1", "127.0.0.2:5300", true},  // the whole loopback network
      {"127.0.0.1", "[::1]:5300", true},
      {"127.0.0.1", "127.0.0.1.evil.example:5300", false},
      {"127.0.0.1", "127.evil.example", false},
      {"127.0.0.1", "localhost.evil.example", false},
      {"127.0.0.1", "evil.example:5300", false},
      {"127.0.0.1", "daqhost:5300", false},  // the machine's name reaches more than loopback
      {"127.0.0.1", "10.1.2.3:5300", false},
      {"127.0.0.1", "", false},
      {"127.0.0.1", ":5300", false},
      {"127.0.0.1", "[::1", false},
      {"127.0.0.1", "::1", false},  // IPv6 without brackets
      {"10.1.2.3", "10.1.2.3:5300", true},
      {"10.1.2.3", "daqhost:5300", true},
      {"10.1.2.3", "DAQHOST", true},
      {"10.1.2.3", "10.1.2.4:5300", false},
      {"10.1.2.3", "daqhost.evil.example", false},
      {"0.0.0.0", "192.168.7.7:5300", true},
      {"0.0.0.0", "0.0.0.0:5300", false},
      {"0.0.0.0", "daqhost", true},
      {"0.0.0.0", "evil.example", false},
      {"::", "[fe80::1]:5300", true},
      {"::1", "[::1]:5300", true},
      {"::1", "[0:0:0:0:0:0:0:1]:5300", true},
  };
  for (HostCase const& c : cases) {
    // The listening address is fixed at construction, so each row needs its own guard. The host
    // name stays the same, so "daqhost" passing in one row and failing in another is due to the
    // address alone.
    HttpGuard const guard(c.listen, "daqhost");
    EXPECT_EQ(guard.hostAllowed(c.host), c.allowed)
        << "listening on " << c.listen << ", Host " << c.host;
  }
}

// The head holds views, so the text behind them must outlive the table.
struct RequestCase {
  char const* what;
  HttpRequestHead head;
  int status;  // 0: accepted
};

// Each refused row breaks one rule and keeps the others, so the status tells which check caught
// it. The GET row with a foreign Host shows that the Host check does not depend on the method.
TEST(HttpGuard, RefusesWhatAPageFromAnotherSiteCouldSend) {
  // Declared before the table because the rows keep views into this string.
  std::string const host = "127.0.0.1:5300";
  // The limit is 512 * 1024 = 524288, so that length passes and 524289 gives 413. The 23-digit
  // length gives 400 instead, because contentLength gives up beyond 18 characters before there is
  // a number to compare.
  std::vector<RequestCase> const cases{
      {"XML-RPC client", {"POST", host, std::nullopt, "text/xml", "120"}, 0},
      {"charset parameter", {"POST", host, std::nullopt, "Text/XML; charset=utf-8", "1"}, 0},
      {"own origin", {"POST", host, "http://127.0.0.1:5300", "text/xml", "1"}, 0},
      {"chunked, no length", {"POST", host, std::nullopt, "text/xml", std::nullopt}, 0},
      {"length at the limit", {"POST", host, std::nullopt, "text/xml", "524288"}, 0},
      {"GET is left to the router", {"GET", host, std::nullopt, std::nullopt, std::nullopt}, 0},
      {"no Host", {"POST", std::nullopt, std::nullopt, "text/xml", "1"}, 400},
      {"foreign Host", {"POST", "evil.example:5300", std::nullopt, "text/xml", "1"}, 403},
      {"GET from a foreign Host",
       {"GET", "evil.example", std::nullopt, std::nullopt, std::nullopt},
       403},
      {"other origin", {"POST", host, "http://127.0.0.1:8080", "text/xml", "1"}, 403},
      {"other site", {"POST", host, "http://evil.example", "text/xml", "1"}, 403},
      {"null origin", {"POST", host, "null", "text/xml", "1"}, 403},
      {"text/plain", {"POST", host, std::nullopt, "text/plain", "1"}, 415},
      {"form", {"POST", host, std::nullopt, "application/x-www-form-urlencoded", "1"}, 415},
      {"multipart", {"POST", host, std::nullopt, "multipart/form-data; boundary=x", "1"}, 415},
      {"text/xml as a prefix", {"POST", host, std::nullopt, "text/xmlx", "1"}, 415},
      {"no type", {"POST", host, std::nullopt, std::nullopt, "1"}, 415},
      {"too large", {"POST", host, std::nullopt, "text/xml", "524289"}, 413},
      {"huge length", {"POST", host, std::nullopt, "text/xml", "99999999999999999999999"}, 400},
      {"length not a number", {"POST", host, std::nullopt, "text/xml", "-1"}, 400},
  };
  HttpGuard const guard("127.0.0.1", "daqhost");
  for (RequestCase const& c : cases) {
    auto const refusal = guard.check(c.head);
    // An accepted request has no refusal object, so it is mapped to the table's 0.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.what;
    if (refusal) {
      EXPECT_FALSE(refusal->reason.empty()) << c.what;
    }
  }
}

TEST(HttpGuard, TooLargeSaysSo) {
  // An empty host name does no harm here, since "localhost" is accepted before the host name is
  // consulted.
  HttpGuard const guard("127.0.0.1", "");
  // The temporary string lives until the end of this full expression, long enough for check to
  // read the view of it. The refusal owns its reason, so it can be read afterwards.
  auto const refusal =
      guard.check({"POST", "localhost", std::nullopt, "text/xml", std::string("600000")});
  // An assertion, not an expectation: the next line dereferences the optional.
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, "the request is too large: 600000 bytes, the limit is 524288");
}

}  // namespace
