// Run-control requests that once ended or exhausted the process, dispatched
// exactly as the server does (processRequest on the command methods): each
// is answered with a fault or a refusal, and the Commandable goes on
// answering. The scan's own edge cases sit in a table.
#include "tarndaq/RunControl/RequestLimits.hh"
#include "tarndaq/RunControl/CommandMethods.hh"
#include "tarndaq/RunControl/Commandable.hh"

#include <xmlrpc-c/registry.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using tarn::kMaxRequestBytes;
using tarn::kMaxXmlDepth;
using tarn::xmlRequestProblem;

std::string repeat(std::string const& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// <a><a>...</a></a>, `depth` elements deep.
std::string nested(int depth) {
  // nested(2) gives "<a><a></a></a>".
  return repeat("<a>", depth) + repeat("</a>", depth);
}

// `params` goes in as raw markup, so a test can place any elements there. The envelope itself adds
// two levels around them, methodCall and params.
std::string call(std::string const& method, std::string const& params) {
  return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" +
         params + "</params></methodCall>";
}

// The text is not escaped, so "&c;" reaches the parser as an entity reference.
std::string stringParam(std::string const& text) {
  return "<param><value><string>" + text + "</string></value></param>";
}

// Each level adds three elements: array, data and value. With n = 40 that is 120, plus methodCall,
// params, param and value outside and int inside, 125 in all. This stays under kMaxXmlDepth, while
// 40 is above kMaxValueNesting.
std::string nestedArrays(int n) {
  return "<param><value>" + repeat("<array><data><value>", n) + "<int>1</int>" +
         repeat("</value></data></array>", n) + "</value></param>";
}

// Three elements per level stay open here too: struct, member and value; name closes before the
// next level starts.
std::string nestedStructs(int n) {
  return "<param><value>" + repeat("<struct><member><name>m</name><value>", n) + "<int>1</int>" +
         repeat("</value></member></struct>", n) + "</value></param>";
}

struct ScanCase {
  char const* what;
  std::string body;
  bool refused;
};

// Rows come in pairs around a limit where there is one. The quoted attribute row reaches 1 + 127 =
// 128 levels, just allowed. Fifty runs of nested(100) open 5000 elements but never more than 100
// at once. The 500 tags inside CDATA would pass the limit if they were counted.
TEST(RequestLimits, ScanTable) {
  std::vector<ScanCase> const cases{
      {"a plain call", call("daq.status", ""), false},
      {"depth at the limit", nested(kMaxXmlDepth), false},
      {"depth past the limit", nested(kMaxXmlDepth + 1), true},
      {"self-closing tags add no depth", repeat("<a/>", 10000), false},
      {"closing tags bring the depth back", repeat(nested(100), 50), false},
      {"'>' inside a quoted attribute", "<a x='>'>" + nested(kMaxXmlDepth - 1) + "</a>", false},
      {"comments and CDATA are skipped", "<!-- <a><a> --><![CDATA[" + repeat("<a>", 500) + "]]>",
       false},
      {"a processing instruction", "<?xml version='1.0'?><a/>", false},
      {"DOCTYPE", "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'b'>]><x>&a;</x>", true},
      {"ENTITY alone", "<!ENTITY a 'b'>", true},
      {"unterminated tag left to the parser", "<methodCall", false},
      {"unterminated comment left to the parser", "<!-- ", false},
      {"size at the limit", std::string(kMaxRequestBytes, ' '), false},
      {"size past the limit", std::string(kMaxRequestBytes + 1, ' '), true},
  };
  for (ScanCase const& c : cases) {
    // Only the verdict is compared, not the fault code or the reason.
    EXPECT_EQ(xmlRequestProblem(c.body).has_value(), c.refused) << c.what;
  }
}

// Gives each test its own Commandable and registry, so one test's commands cannot affect the next.
// Bodies go in through send, and answer reduces the response to its string value.
class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    tarn::addCommandMethods(registry_, commandable_, mutex_, [] {});
  }

  std::string send(std::string const& body) { return tarn::processRequest(registry_, body); }

  // The answer's string value (between <string> and </string>); empty for a fault.
  std::string answer(std::string const& body) {
    std::string const r = send(body);
    auto const b = r.find("<string>");
    auto const e = r.find("</string>");
    // A fault carries its text in a string as well, so it must be ruled out first or that text
    // would pass for an answer.
    if (r.find("<fault>") != std::string::npos || b == std::string::npos) return std::string();
    // 8 is the length of "<string>": in "<string>Booted</string>" b is 0 and e is 14, which leaves
    // the 6 characters of "Booted".
    return r.substr(b + 8, e - b - 8);
  }

  // Expecting "Booted" also shows that the refused call left the state unchanged.
  void expectStillAnswering() { EXPECT_EQ(answer(call("daq.status", "")), "Booted"); }

  // Members are destroyed in reverse order, so registry_ goes first, while the Commandable and the
  // mutex still exist.
  tarn::Commandable commandable_;
  std::mutex mutex_;
  xmlrpc_c::registry registry_;
};

// The bodies meet different limits. The 3000 elements and the 1000 arrays or structs fail the
// depth scan, while the 40 arrays pass it and meet xmlrpc-c's value limit. The entities would grow
// from 1000 characters to 10 * 10 * 10 * 1000 = 1000000, but the scan stops at the DOCTYPE. The
// last body is too large because the envelope comes on top of a string that already fills the
// limit.
TEST_F(Dispatch, HostileXmlIsAFault) {
  std::vector<std::pair<char const*, std::string>> const bodies{
      {"3000 nested elements", call("daq.status", nested(3000))},
      {"1000 nested arrays", call("daq.init", nestedArrays(1000))},
      {"1000 nested structs", call("daq.init", nestedStructs(1000))},
      {"40 nested arrays (under the element limit)", call("daq.init", nestedArrays(40))},
      {"internal entities", "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a '" +
                                std::string(1000, 'x') +
                                "'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c "
                                "'&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>" +
                                call("daq.init", stringParam("&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"))},
      {"too large", call("daq.init", stringParam(std::string(kMaxRequestBytes, 'x')))},
  };
  for (auto const& [what, body] : bodies) {
    std::string const r = send(body);
    EXPECT_NE(r.find("<fault>"), std::string::npos) << what << ": " << r.substr(0, 300);
    expectStillAnswering();
  }
}

// These calls are valid XML-RPC, so the refusal has to come from daq.init as an ordinary string; a
// fault would make answer return nothing and fail the check.
TEST_F(Dispatch, HostileConfigurationsAreRefused) {
  std::string chain = "a0: {x: 1}\n";
  // Each table wraps a copy of the one before, so a flat text of 1500 lines describes a table 1500
  // levels deep at a1499.
  for (int i = 1; i < 1500; ++i) {
    chain += "a" + std::to_string(i) + ": {a: @local::a" + std::to_string(i - 1) + "}\n";
  }
  std::string doublings = "a0: [1, 1]\n";
  // Each list holds the previous one twice: a0 has 2 numbers, a1 has 4, and a39 would have 2^40,
  // all from 40 short lines.
  for (int i = 1; i < 40; ++i) {
    doublings += "a" + std::to_string(i) + ": [@local::a" + std::to_string(i - 1) + ", @local::a" +
                 std::to_string(i - 1) + "]\n";
  }
  std::vector<std::pair<char const*, std::string>> const documents{
      {"tables 1000 deep", "a: " + repeat("{b: ", 1000) + "1" + repeat("}", 1000)},
      {"a chain of copies", chain},
      {"doublings", doublings},
  };
  for (auto const& [what, doc] : documents) {
    std::string const a = answer(call("daq.init", stringParam(doc)));
    EXPECT_NE(a.find("daq.init: the configuration was not accepted: "), std::string::npos)
        << what << ": " << a.substr(0, 300);
    expectStillAnswering();
  }
  // A modest nested table is still accepted by the same Commandable after the refusals.
  EXPECT_EQ(answer(call("daq.init", stringParam("a: {b: {c: 1}}"))), "Success");
}

}  // namespace
