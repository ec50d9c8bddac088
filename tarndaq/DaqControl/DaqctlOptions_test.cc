// daqctl's command line: the accepted forms of every command, and a table of
// refused ones, each naming what is wrong.
#include "tarndaq/DaqControl/DaqctlOptions.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a program name in front, because parsing starts at argv[1]. The argv pointers refer into
// `words`, which therefore must not change once they are collected.
tarn::DaqctlOptions parse(std::vector<std::string> words) {
  words.insert(words.begin(), "daqctl");
  std::vector<char const*> argv;
  for (std::string const& w : words) argv.push_back(w.c_str());
  return tarn::parseDaqctlOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(DaqctlOptions, Accepted) {
  for (char const* c : {"init", "pause", "resume", "stop", "shutdown", "status", "metrics"}) {
    // No file of this name is needed, as the parser only stores it.
    tarn::DaqctlOptions const o = parse({"-c", "sys.fcl", c});
    EXPECT_EQ(o.command, c);
    EXPECT_EQ(o.config, "sys.fcl");
    EXPECT_EQ(o.interval, 1.0);
  }
  // The largest run number accepted, with the options after the command to show that their
  // position does not matter.
  tarn::DaqctlOptions const start = parse({"start", "2147483647", "--config", "s.fcl"});
  EXPECT_EQ(start.command, "start");
  EXPECT_EQ(start.run, 2147483647);
  tarn::DaqctlOptions const run =
      parse({"-c", "s.fcl", "run", "-r", "12", "-t", "2.5", "-i", "0.5", "--shutdown"});
  EXPECT_EQ(run.command, "run");
  EXPECT_EQ(run.run, 12);
  // 2.5 and 0.5 are exact in binary, so plain equality holds.
  EXPECT_EQ(run.seconds, 2.5);
  EXPECT_EQ(run.interval, 0.5);
  EXPECT_TRUE(run.shutdown);
  EXPECT_EQ(parse({"-c", "s.fcl", "metrics", "-i", "2"}).interval, 2.0);
  tarn::DaqctlOptions const help = parse({"-h"});
  EXPECT_TRUE(help.help);
  EXPECT_NE(help.usage.find("--config"), std::string::npos);
}

TEST(DaqctlOptions, Refused) {
  struct Case {
    std::vector<std::string> words;
    char const* message;
  };
  // Each case breaks one rule and expects a fragment of the message. "2147483648" is one past the
  // largest run number, and "-5" after -r must be read as a value, not as an option. The last two
  // expect Boost's own wording.
  std::vector<Case> const cases{
      {{"init"}, "no system description"},
      {{"-c", "s.fcl"}, "no command given"},
      {{"-c", "s.fcl", "begin"}, "unknown command \"begin\""},
      {{"-c", "s.fcl", "start"}, "start needs the run number"},
      {{"-c", "s.fcl", "start", "12x"}, "\"12x\" is not a number"},
      {{"-c", "s.fcl", "start", "2147483648"}, "not between 0 and 2147483647"},
      {{"-c", "s.fcl", "start", "1", "2"}, "too many arguments for start"},
      {{"-c", "s.fcl", "stop", "1"}, "too many arguments for stop"},
      {{"-c", "s.fcl", "run", "-t", "5"}, "run needs -r RUN"},
      {{"-c", "s.fcl", "run", "-r", "5"}, "run needs -t SECONDS"},
      {{"-c", "s.fcl", "run", "-r", "5", "-t", "0"}, "-t must be more than 0"},
      {{"-c", "s.fcl", "run", "-r", "-5", "-t", "1"}, "not between 0 and 2147483647"},
      {{"-c", "s.fcl", "init", "--shutdown"}, "options of run only"},
      {{"-c", "s.fcl", "metrics", "-i", "0"}, "-i must be between"},
      {{"-c", "s.fcl", "init", "--bogus"}, "unrecognised option"},
      {{"-c", "s.fcl", "-c", "t.fcl", "init"}, "cannot be specified more than once"},
  };
  for (Case const& c : cases) {
    try {
      parse(c.words);
      // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL would leave
      // the test.
      ADD_FAILURE() << c.message << ": accepted";
    } catch (cet::exception const& e) {
      // Holds for Boost's errors too, which shows that they are converted and do not escape as
      // po::error.
      EXPECT_EQ(e.category(), "DaqctlOptions");
      EXPECT_NE(e.explain_self().find(c.message), std::string::npos)
          << c.message << ": " << e.explain_self();
    }
  }
}

}  // namespace
