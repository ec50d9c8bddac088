// Helpers for the tests of the inspection modules: art jobs whose events get
// hand-made fragments from the test producer TarnTestFragments, run through
// build/bin/art in a scratch directory (ArtJob_test.hh).
#ifndef tarndaq_ArtModules_InspectionJob_test_hh
#define tarndaq_ArtModules_InspectionJob_test_hh

#include "ArtJob_test.hh"

#include <regex>
#include <string>

namespace tarntest {

using arttest::JobResult;
using arttest::ScratchDir;

// A job over `events` events of run 1, subrun 1 numbered from first_event,
// whose trigger path p1 runs the modules `path` (labels, comma-separated)
// and whose end path e1 runs `end_path`; an empty list leaves the path out.
// producers, filters and analyzers are the bodies of the physics tables.
inline std::string inspectionJob(unsigned first_event, unsigned events,
                                 std::string const& producers, std::string const& filters,
                                 std::string const& analyzers, std::string const& path,
                                 std::string const& end_path) {
  std::string job =
      "process_name: Inspect\n"
      "source: { module_type: EmptyEvent firstRun: 1 firstSubRun: 1 firstEvent: " +
      std::to_string(first_event) + " numberEvents: " + std::to_string(events) +
      " }\n"
      "services: { scheduler: { progressEvery: 0 } }\n"
      "physics: {\n  producers: {" +
      producers + "}\n  filters: {" + filters + "}\n  analyzers: {" + analyzers + "}\n";
  if (!path.empty()) job += "  p1: [" + path + "]\n  trigger_paths: [p1]\n";
  if (!end_path.empty()) job += "  e1: [" + end_path + "]\n  end_paths: [e1]\n";
  return job + "}\n";
}

// Runs the job text in dir.
inline JobResult runJob(ScratchDir const& dir, std::string const& text) {
  return arttest::runArt(dir, {"-c", dir.write("job.fcl", text)});
}

// The number of events that passed the job's trigger paths, from art's event
// summary on the error stream; -1 when there is no summary.
inline long passedEvents(std::string const& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex("events read, ([0-9]+) passed"))) return -1;
  return std::stol(m[1]);
}

}  // namespace tarntest

#endif
