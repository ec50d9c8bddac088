// Events assembled from the generators' fragments of one sequence ID (two
// V1720 boards, a V1724, the V1495 and the V1190, each from a generator of
// its own) pass the event consistency filter TarnEventCheck, run by the art
// program over a data file of them; with a corruption configured, exactly the
// corrupted sequence IDs fail, with the filter's line.
#include "ArtJob_test.hh"
#include "DataFileEvents_test.hh"
#include "GeneratorTestSetup_test.hh"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using tarntest::simGenerator;

// The number of events that passed the trigger paths, from art's summary.
long passedEvents(std::string const& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex("events read, ([0-9]+) passed"))) return -1;
  return std::stol(m[1]);
}

std::size_t count(std::string const& text, std::string const& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string const checkJob =
    "process_name: CHECK\n"
    "source: { module_type: RootInput fileNames: [\"events.art\"] }\n"
    "services: { scheduler: { progressEvery: 0 } }\n"
    "physics: {\n"
    "  filters: { check: { module_type: TarnEventCheck raw_data_label: \"daq\"\n"
    "    uncompressed_V1720_label: \"unhuffV1720\" expected_adc_values_V1720: 1600 } }\n"
    "  p1: [check]\n  trigger_paths: [p1]\n}\n";

struct CheckCase {
  char const* what;
  std::string settings;
  long passed;       // of 12 events
  char const* line;  // the filter's line for a corrupted event
  std::size_t lines;
};

TEST(GeneratorEventCheck, AssembledEventsPassTheConsistencyFilter) {
  std::string const base = tarntest::smallDetector;
  CheckCase const cases[] = {
      {"consistent", base, 12, "*** ERROR", 0},
      {"V1720 event counter broken every 4th", base + " corrupt_every: 4 corruption: event_counter",
       9, "event counter in fragment 0", 3},
      {"V1495 trigger counter broken every 5th",
       base + " corrupt_every: 5 corruption: trigger_counter", 10, "V1495 trigger counter", 2},
  };
  for (CheckCase const& c : cases) {
    SCOPED_TRACE(c.what);
    auto b0 = simGenerator("SimV1720", "board_id: 0", c.settings);
    auto b1 = simGenerator("SimV1720", "board_id: 1", c.settings);
    auto b2 = simGenerator("SimV1724", "board_id: 2", c.settings);
    auto trig = simGenerator("SimV1495", "", c.settings);
    auto tdc = simGenerator("SimV1190", "", c.settings);
    std::vector<tarntest::FileEvent> events;
    for (uint64_t s = 1; s <= 12; ++s)
      events.push_back(
          tarntest::assemble({b0.get(), b1.get(), b2.get(), trig.get(), tdc.get()}, 2, s));
    arttest::ScratchDir dir;
    tarntest::writeEvents(dir.file("events.art"), 2, events);
    arttest::JobResult const r = arttest::runArt(dir, {"-c", dir.write("job.fcl", checkJob)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(passedEvents(r.err), c.passed) << r.err;
    EXPECT_EQ(count(r.out, c.line), c.lines) << r.out;
    EXPECT_EQ(count(r.out, "*** ERROR"), c.lines) << r.out;
  }
}

}  // namespace
