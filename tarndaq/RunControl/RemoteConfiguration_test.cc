// Configurations received over run control: #include lines are refused
// before any file is looked at; everything else parses as FHiCL does.
#include "tarndaq/RunControl/RemoteConfiguration.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RemoteConfiguration, IncludeLinesAreRefused) {
  struct Case {
    std::string text;
    std::string line;
  };
  for (Case const& k : {Case{"#include \"/etc/passwd\"\n", "line 1 "},
                        Case{"a: 1\n  \t#include \"x.fcl\"\nb: 2\n", "line 2 "},
                        Case{"a: 1\r\n\r\n#include \"x.fcl\"", "line 3 "}}) {
    try {
      tarn::parseRemoteConfiguration(k.text);
      ADD_FAILURE() << "accepted: " << k.text;
    } catch (cet::exception const& e) {
      // The category tells the scan's refusal from an error of the FHiCL parser.
      EXPECT_EQ(e.category(), "RemoteConfiguration");
      EXPECT_EQ(e.explain_self().rfind(k.line, 0), 0u) << e.what();
    }
  }
}

TEST(RemoteConfiguration, OrdinaryDocumentsParse) {
  // The scan looks only at the first word of a line, so "#include" within a value is plain text.
  fhicl::ParameterSet const p = tarn::parseRemoteConfiguration(
      "# a comment, not a directive\n"
      "daq: { port: 5200 name: \"#include is only text here\" }\n");
  EXPECT_EQ(p.get<int>("daq.port"), 5200);
  EXPECT_EQ(p.get<std::string>("daq.name"), "#include is only text here");
  EXPECT_TRUE(tarn::parseRemoteConfiguration("").is_empty());
  EXPECT_THROW(tarn::parseRemoteConfiguration("a: [1, 2"), cet::exception);
}

}  // namespace
