// The art program running whole jobs with the test plug-ins: paths, filters
// and SelectEvents, the order of callbacks and of the pre-begin-run signal,
// services using services, explicit run and subrun transitions, lazy
// products, outputs and the summary.
#include "ArtJob_test.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using arttest::readLines;
using arttest::runArt;
using arttest::ScratchDir;

// text with every "LOG" replaced by log.
std::string withLog(std::string text, std::string const& log) {
  // The search goes on behind the inserted text. Otherwise a log path that itself contains "LOG"
  // would be replaced again and again without end. The 3 is the length of "LOG".
  for (std::size_t p = text.find("LOG"); p != std::string::npos;
       p = text.find("LOG", p + log.size()))
    text.replace(p, 3, log);
  return text;
}

// Keeps the order of the lines, which callers compare against. A line shorter than the prefix does
// not match, because compare then gives a nonzero result.
std::vector<std::string> linesStartingWith(std::vector<std::string> const& lines,
                                           std::string const& prefix) {
  std::vector<std::string> out;
  for (auto const& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Ten events are enough to tell the paths apart: p_even accepts 2, 4, 6, 8 and 10, p_three accepts
// 3, 6 and 9, and p_three_not_even accepts 3 and 9. The expected lists and counts below follow
// from these sets.
TEST(ArtJobs, PathsFiltersAndSelectEventsDecideWhoSeesWhichEvent) {
  ScratchDir dir;
  std::string const log = dir.file("log.txt");
  // The module all has no SelectEvents and must see the rejected events too, while sel follows
  // p_even. On the output side, out_default has no selection and out_odd takes the events that
  // p_even rejects.
  dir.write("job.fcl", withLog(R"(
process_name: TEST
source: { module_type: EmptyEvent numberEvents: 10 }
services: { scheduler: { progressEvery: 0 } }
physics: {
  producers: { prod: { module_type: ArtTestProducer value: 100 } }
  filters: {
    even: { module_type: ArtTestFilter modulus: 2 log: "LOG" }
    three: { module_type: ArtTestFilter modulus: 3 }
  }
  analyzers: {
    all: { module_type: ArtTestAnalyzer log: "LOG" things: ["prod"] }
    sel: { module_type: ArtTestAnalyzer log: "LOG" SelectEvents: { SelectEvents: [p_even] } }
  }
  p_even: [prod, even]
  p_three: [three]
  p_three_not_even: [three, "!even"]
  e1: [all, sel, out_default, out_odd]
}
outputs: {
  out_default: { module_type: ArtTestOutput fileName: "default.txt" }
  out_odd: { module_type: ArtTestOutput fileName: "odd.txt" SelectEvents: ["!p_even"] }
}
)",
                               log));
  auto const r = runArt(dir, {"-c", "job.fcl"});
  // Stops the test here on failure, since the checks below read files that only a completed job
  // has written in full.
  ASSERT_EQ(r.status, 0) << r.err;
  auto const lines = readLines(log);
  // The filter runs once per event although it is on two paths.
  EXPECT_EQ(linesStartingWith(lines, "even filter").size(), 10u);
  auto const all = linesStartingWith(lines, "all analyze");
  // Has to be an ASSERT because all[2] is read next.
  ASSERT_EQ(all.size(), 10u);
  // The producer puts value plus event number, 100 + 3 = 103, and its own label as the note. The
  // analyzer prints them as value/note.
  EXPECT_EQ(all[2], "all analyze 1 1 3 prod=103/prod");
  EXPECT_EQ(linesStartingWith(lines, "sel analyze"),
            (std::vector<std::string>{"sel analyze 1 1 2", "sel analyze 1 1 4", "sel analyze 1 1 6",
                                      "sel analyze 1 1 8", "sel analyze 1 1 10"}));
  // Cuts the run, subrun and event numbers out of an output line. In "event 1 1 10 prod::TEST=16B"
  // the numbers start at 6 and the first space from position 10 on is at 12, so six characters, "1
  // 1 10", are taken. This relies on run and subrun having one digit each.
  auto events = [&](std::string const& file) {
    std::vector<std::string> out;
    for (auto const& l : linesStartingWith(readLines(dir.file(file)), "event "))
      out.push_back(l.substr(6, l.find(' ', 10) - 6));
    return out;
  };
  // An output without SelectEvents gets the events accepted by at least one trigger path. Events
  // 1, 5 and 7 pass none and are left out.
  EXPECT_EQ(events("default.txt"), (std::vector<std::string>{"1 1 2", "1 1 3", "1 1 4", "1 1 6",
                                                             "1 1 8", "1 1 9", "1 1 10"}));
  EXPECT_EQ(events("odd.txt"),
            (std::vector<std::string>{"1 1 1", "1 1 3", "1 1 5", "1 1 7", "1 1 9"}));
  // The output wrote the producer's product through its dictionary library.
  auto const written = readLines(dir.file("default.txt"));
  // The output module writes its "kept" lines in beginJob, so they come before the run and event
  // lines.
  EXPECT_EQ(written[0], "kept arttest::Thing 'prod::TEST'");
  EXPECT_NE(std::find(written.begin(), written.end(), "event 1 1 2 prod::TEST=16B"), written.end());

  // An event counts as passed if at least one path accepts it, so the 7 matches the number of
  // events in default.txt.
  EXPECT_NE(r.err.find("Event summary: 10 events read, 7 passed, 3 failed, 0 skipped"),
            std::string::npos)
      << r.err;
  // The numbers are events seen, passed and failed. For p_three_not_even, 3 and 9 pass and the
  // other 8 fail. The column spacing is part of the comparison.
  for (char const* row : {"p_even            trigger         10         5         5",
                          "p_three_not_even  trigger         10         2         8"})
    EXPECT_NE(r.err.find(row), std::string::npos) << row << "\n" << r.err;
  for (char const* module :
       {"prod         ArtTestProducer", "even         ArtTestFilter", "out_odd      ArtTestOutput"})
    EXPECT_NE(r.err.find(module), std::string::npos) << module << "\n" << r.err;
  EXPECT_EQ(r.err.find("art: "), std::string::npos) << r.err;
}

// Services, source and modules append to one file, and logLine opens and closes it for each line,
// so the order of lines is the order of calls.
TEST(ArtJobs, CallbacksSignalAndServicesComeInOrderOverExplicitTransitions) {
  ScratchDir dir;
  std::string const log = dir.file("log.txt");
  // ArtTestOtherService is listed before the service it uses, so ArtTestService has to be created
  // on demand. Run 2 has no subrun, and event 3 0 7 comes without a subrun item before it.
  dir.write("job.fcl", withLog(R"(
process_name: TEST
services: {
  ArtTestOtherService: { log: "LOG" }
  ArtTestService: { log: "LOG" }
  message: { destinations: {} }
}
source: {
  module_type: ArtTestSource
  items: ["run 1", "subrun 1 0", "event 1 0 1", "subrun 1 1", "event 1 1 3",
          "run 2", "run 3", "event 3 0 7"]
}
physics: {
  producers: { prod: { module_type: ArtTestProducer log: "LOG" } }
  analyzers: { an: { module_type: ArtTestAnalyzer log: "LOG" useService: true } }
  p: [prod]
  e: [an]
}
)",
                               log));
  auto const r = runArt(dir, {"-c", "job.fcl"});
  ASSERT_EQ(r.status, 0) << r.err;
  // For each run the signal reaches the service before the modules' beginRun, so the analyzer
  // already logs the new run number from it. Run 2 goes straight from beginRun to endRun, and
  // subrun 3 0 is begun and ended although the source never listed it.
  std::vector<std::string> const expected = {
      "service constructed",  // made on demand by the other service
      "other service constructed, sees run -1",
      "prod constructed",
      "prod beginJob",
      "an beginJob",
      "service preBeginRun 1",
      "prod beginRun 1",
      "an beginRun 1 service 1",
      "an beginSubRun 1 0",
      "prod produce 1",
      "an analyze 1 0 1",
      "an endSubRun 1 0",
      "an beginSubRun 1 1",
      "prod produce 3",
      "an analyze 1 1 3",
      "an endSubRun 1 1",
      "prod endRun 1",
      "an endRun 1",
      "service preBeginRun 2",
      "prod beginRun 2",
      "an beginRun 2 service 2",
      "prod endRun 2",
      "an endRun 2",
      "service preBeginRun 3",
      "prod beginRun 3",
      "an beginRun 3 service 3",
      "an beginSubRun 3 0",
      "prod produce 7",
      "an analyze 3 0 7",
      "an endSubRun 3 0",
      "prod endRun 3",
      "an endRun 3",
      "prod endJob",
      "an endJob",
  };
  EXPECT_EQ(readLines(log), expected);
}

// The "load" lines in the log show for which events a source product was really read.
TEST(ArtJobs, SourceProductsAreReadOnlyWhenAModuleOrOutputAsks) {
  // physics and outputs are pasted between the braces of their tables, so an empty string leaves
  // an empty table.
  struct Case {
    char const* name;
    char const* physics;
    char const* outputs;
    std::vector<std::string> loads;
  };
  // In the second case the filter passes events 2 and 4, so the analyzer asks for the fragments
  // only there. Its own line follows the load because analyze logs after fetching its products. An
  // output that keeps the product needs it for all five events, and one that drops it must cause
  // no load.
  Case const cases[] = {
      {"no reader", "", "", {}},
      {"reader of even events",
       R"(filters: { even: { module_type: ArtTestFilter modulus: 2 } }
          analyzers: { an: { module_type: ArtTestAnalyzer log: "LOG" fragments: ["daq:V1720"]
                             SelectEvents: [p] } }
          p: [even]  e: [an])",
       "",
       {"load 2", "an analyze 1 1 2 daq:V1720=2", "load 4", "an analyze 1 1 4 daq:V1720=4"}},
      {"output keeping everything",
       "",
       R"(o: { module_type: ArtTestOutput fileName: "o.txt" })",
       {"load 1", "load 2", "load 3", "load 4", "load 5"}},
      {"output dropping the raw data",
       "",
       R"(o: { module_type: ArtTestOutput fileName: "o.txt" outputCommands: ["keep *", "drop *_daq_*_*"] })",
       {}},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    std::string const log = dir.file("log.txt");
    // withLog runs on the joined text, so a "LOG" inside c.physics is replaced as well. The first
    // piece is made a std::string because two character pointers cannot be added.
    dir.write("job.fcl", withLog(std::string(R"(
process_name: RECO
source: { module_type: ArtTestSource inputProcess: DAQ log: "LOG"
          items: ["event 1 1 1", "event 1 1 2", "event 1 1 3", "event 1 1 4", "event 1 1 5"] }
physics: { )") + c.physics + " }\noutputs: { " +
                                     c.outputs + " }\n",
                                 log));
    auto const r = runArt(dir, {"-c", "job.fcl"});
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
    std::vector<std::string> loads;
    // Other log lines are skipped, but loads and analyze calls stay in one list, so their order
    // relative to each other is checked too.
    for (auto const& l : readLines(log))
      if (l.rfind("load", 0) == 0 || l.rfind("an analyze", 0) == 0) loads.push_back(l);
    EXPECT_EQ(loads, c.loads) << c.name;
  }
}

}  // namespace
