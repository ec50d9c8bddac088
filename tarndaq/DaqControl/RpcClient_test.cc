// The client's reading of answers, fed what the command server's own method
// registry writes: daq.metrics of every value type (counts beyond 32 bits,
// doubles that are not finite), string answers, faults, and answers that are
// malformed, of the wrong type or beyond the limits.
#include "tarndaq/DaqControl/RpcClient.hh"

#include "cetlib/exception.h"
#include "tarndaq/RunControl/CommandMethods.hh"
#include "tarndaq/RunControl/RequestLimits.hh"

#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/xml.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// An application with figures of every kind.
class Figures : public tarn::Commandable {
 public:
  // Starts from the base class's list, so the answer also carries the "state" and "run" entries
  // that MetricsOfEveryType expects besides the figures added here.
  std::vector<tarn::Metric> metrics() const override {
    std::vector<tarn::Metric> m = Commandable::metrics();
    m.push_back({"events", std::int64_t{123}});
    // 5,000,000,000 is above 2147483647, the largest 32-bit signed integer, so it has to travel as
    // <i8>; the negative figure does the same below the range, and int_max is the last value that
    // still fits <i4>.
    m.push_back({"bytes_in", std::int64_t{5'000'000'000}});
    m.push_back({"negative", std::int64_t{-3'000'000'000}});
    m.push_back({"int_max", std::int64_t{2147483647}});
    m.push_back({"rate", 2.5});
    // A NaN and an infinity come back as the strings "nan" and "-inf". As a double the NaN could
    // not be compared in the test, since it is unequal to itself.
    m.push_back({"nan", std::numeric_limits<double>::quiet_NaN()});
    m.push_back({"inf", -std::numeric_limits<double>::infinity()});
    m.push_back({"mode", std::string("<fast> & \"loud\"")});
    return m;
  }
};

class RpcServerAnswers : public ::testing::Test {
 protected:
  // The registry is filled anew for each test, so each one starts with an application in the
  // "Booted" state.
  void SetUp() override { tarn::addCommandMethods(registry_, app_, mutex_, nullptr); }
  // Writes the call as XML and passes it straight to the server's request handling, with no socket
  // between. The result is the raw response text, which the tests then give to the client's
  // parsing functions.
  std::string answer(std::string const& method, xmlrpc_c::paramList const& params = {}) {
    std::string call;
    xmlrpc_c::xml::generateCall(method, params, &call);
    return tarn::processRequest(registry_, call);
  }
  // Members are destroyed in reverse order, so the registry goes before the application and the
  // mutex its methods were registered with. Keep it declared last.
  Figures app_;
  std::mutex mutex_;
  xmlrpc_c::registry registry_;
};

// Runs `f` and returns the text of the cet::exception it throws, after checking the category. If
// nothing is thrown it records a failure and returns an empty string, so a caller's search for
// words fails too; exceptions of other types pass through to gtest.
std::string errorOf(std::function<void()> const& f) {
  try {
    f();
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "RunControlCall");
    return e.explain_self();
  }
  ADD_FAILURE() << "no exception";
  return "";
}

TEST_F(RpcServerAnswers, MetricsOfEveryType) {
  xmlrpc_c::paramList start;
  start.add(xmlrpc_c::value_int(17));
  // The init has to succeed before the start: a start with run 17 after it gives the "Running"
  // state and the run number that the metrics below must show.
  ASSERT_EQ(tarn::stringFromResponse(
                answer("daq.init", xmlrpc_c::paramList().add(xmlrpc_c::value_string("a: 1")))),
            "Success");
  ASSERT_EQ(tarn::stringFromResponse(answer("daq.start", start)), "Success");
  std::string const xml = answer("daq.metrics");
  // These two look at the raw XML because the client turns both <i4> and <i8> into int64, so the
  // comparison of values below could not tell which one was sent.
  EXPECT_NE(xml.find("<i8>5000000000</i8>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<i4>2147483647</i4>"), std::string::npos) << xml;

  std::map<std::string, decltype(tarn::Metric::value)> got;
  for (tarn::Metric const& m : tarn::metricsFromResponse(xml)) got[m.name] = m.value;
  std::map<std::string, decltype(tarn::Metric::value)> const want{
      {"state", std::string("Running")},
      {"run", std::int64_t{17}},
      {"events", std::int64_t{123}},
      {"bytes_in", std::int64_t{5'000'000'000}},
      {"negative", std::int64_t{-3'000'000'000}},
      {"int_max", std::int64_t{2147483647}},
      {"rate", 2.5},
      {"nan", std::string("nan")},
      {"inf", std::string("-inf")},
      {"mode", std::string("<fast> & \"loud\"")}};
  // Comparing whole maps also catches a metric that is missing or one that was not expected, while
  // the order of the answer does not matter.
  EXPECT_EQ(got, want);
}

TEST_F(RpcServerAnswers, StringAnswersAndFaults) {
  EXPECT_EQ(tarn::stringFromResponse(answer("daq.status")), "Booted");
  // A command refused in the current state is an ordinary string answer, not a fault, so
  // stringFromResponse returns the refusal instead of throwing.
  EXPECT_EQ(tarn::stringFromResponse(answer("daq.stop")),
            "The \"stop\" command is not legal in the \"Booted\" state.");
  // Faults come from a call that reaches a method with an argument it does not take, and below
  // from a method name that is not registered.
  EXPECT_NE(errorOf([&] {
              tarn::metricsFromResponse(
                  answer("daq.metrics", xmlrpc_c::paramList().add(xmlrpc_c::value_int(1))));
            }).find("XML-RPC fault"),
            std::string::npos);
  EXPECT_NE(errorOf([&] { tarn::stringFromResponse(answer("daq.bogus")); }).find("XML-RPC fault"),
            std::string::npos);
  // Sound answers read with the wrong function: metrics are a struct and status is a string, so
  // each reader must refuse the other's answer.
  EXPECT_NE(errorOf([&] { tarn::stringFromResponse(answer("daq.metrics")); }).find("not a string"),
            std::string::npos);
  EXPECT_NE(errorOf([&] { tarn::metricsFromResponse(answer("daq.status")); }).find("not a struct"),
            std::string::npos);
}

// An application whose figures cannot be had.
class Broken : public tarn::Commandable {
 public:
  std::vector<tarn::Metric> metrics() const override {
    throw std::runtime_error("counters not ready");
  }
};

TEST(RpcServerFault, ThrowingMetricsAnswerAFault) {
  Broken app;
  std::mutex mutex;
  xmlrpc_c::registry registry;
  tarn::addCommandMethods(registry, app, mutex, nullptr);
  std::string call;
  xmlrpc_c::xml::generateCall("daq.metrics", xmlrpc_c::paramList(), &call);
  std::string const xml = tarn::processRequest(registry, call);
  // Compares the whole message, which fixes the fault code, the method name put in front and the
  // text of the exception thrown by the application.
  EXPECT_EQ(errorOf([&] { tarn::metricsFromResponse(xml); }),
            "XML-RPC fault -500: daq.metrics: counters not ready");
  // The server goes on answering.
  xmlrpc_c::xml::generateCall("daq.status", xmlrpc_c::paramList(), &call);
  EXPECT_EQ(tarn::stringFromResponse(tarn::processRequest(registry, call)), "Booted");
}

TEST(RpcAnswers, MalformedOrBeyondTheLimits) {
  // The loop opens 600 more elements (200 times array, data and value) and closes none. The text
  // is therefore malformed as well, and expecting "refused" shows that the nesting limit is
  // applied before the parser can complain.
  std::string deep = "<?xml version=\"1.0\"?><methodResponse><params><param><value>";
  for (int i = 0; i < 200; ++i) deep += "<array><data><value>";
  struct Case {
    char const* what;
    std::string xml;
    // "refused" stands for an answer stopped by the limits, "not an XML-RPC response" for one that
    // passed them and failed to parse. The too-large case is blank text one byte over the limit,
    // which would be malformed if it got as far as the parser.
    char const* words;
  };
  std::vector<Case> const cases{
      {"not XML", "hello", "not an XML-RPC response"},
      {"empty", "", "not an XML-RPC response"},
      {"truncated", "<?xml version=\"1.0\"?><methodResponse><params>", "not an XML-RPC response"},
      {"a document type", "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a 'x'>]><methodResponse/>",
       "refused"},
      {"nested too deep", deep, "refused"},
      {"too large", std::string(tarn::kMaxRequestBytes + 1, ' '), "refused"},
  };
  for (Case const& c : cases)
    EXPECT_NE(errorOf([&] { tarn::stringFromResponse(c.xml); }).find(c.words), std::string::npos)
        << c.what;
}

}  // namespace
