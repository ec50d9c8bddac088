// The art program on broken configurations and failing modules: exit status
// 1 and one message on the error stream that says what went wrong and where.
#include "ArtJob_test.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using arttest::runArt;
using arttest::ScratchDir;

// Ends in a newline so that more top-level tables can be appended by plain concatenation. Five
// events leave room for the case whose module throws at event 3.
std::string const kSource = "source: { module_type: EmptyEvent numberEvents: 5 }\n";

// One broken job and the texts its error stream must contain. The parts are searched for
// separately, so their order in the message is not checked.
struct Case {
  char const* name;
  std::string config;
  std::vector<std::string> expected;  // parts of the message
  bool pluginCopy = false;            // a second library for ArtTestAnalyzer on the path
};

// Puts the given text inside a physics table after kSource. The table is closed and followed by a
// newline, so a caller can append another top-level table, as the case with an outputs table does.
std::string physicsWith(std::string const& tables) {
  return kSource + "physics: {\n" + tables + "\n}\n";
}

// The cases fail at different stages: reading the configuration, loading a module, constructing it
// or calling it. Where a message has a "while ..." part, that part tells the stages apart, so it
// is listed next to the cause.
std::vector<Case> cases() {
  // The expected position follows from the configuration. With atEvent: 3 the thrower must be
  // reported at event 3, while the analyzer with deref uses its handle in each analyze call and so
  // must already fail at event 1. The syntax error is a missing brace: three are opened after
  // "physics:" and two are closed.
  return {
      {"unknown module type",
       physicsWith("analyzers: { a: { module_type: NoSuchModule } } e: [a]"),
       {"art: Configuration: no plug-in library for module type 'NoSuchModule'",
        "lib*_NoSuchModule_module.so", "TARNDAQ_PLUGIN_PATH", "while loading module 'a'"}},
      {"two plug-ins with one type",
       physicsWith("analyzers: { a: { module_type: ArtTestAnalyzer log: \"x\" } } e: [a]"),
       {"module type 'ArtTestAnalyzer' is provided by 2 plug-in libraries",
        "libcopy_ArtTestAnalyzer_module.so", "libart_test_ArtTestAnalyzer_module.so"},
       true},
      {"missing key",
       physicsWith("filters: { f: { module_type: ArtTestFilter } } p: [f]"),
       {"art: fhicl::cant_find", "modulus", "while constructing module 'f' (ArtTestFilter)"}},
      {"syntax error",
       kSource + "physics: { producers: { a: { module_type: X } }\n",
       {"art: fhicl::parse_error", "job.fcl"}},
      {"module in the wrong table",
       physicsWith("analyzers: { a: { module_type: ArtTestProducer } } e: [a]"),
       {"physics.analyzers.a: module type 'ArtTestProducer' is a producer"}},
      {"unknown service",
       kSource + "services: { NoSuchService: {} }\n",
       {"unknown service 'NoSuchService'", "lib*_NoSuchService_service.so"}},
      {"path with an unknown label",
       physicsWith("producers: { a: { module_type: ArtTestProducer } } p: [a, ghost]"),
       {"path physics.p names module 'ghost'"}},
      {"path mixing producers and analyzers",
       physicsWith("producers: { a: { module_type: ArtTestProducer } }\n"
                   "analyzers: { b: { module_type: ArtTestAnalyzer log: \"x\" } } p: [a, b]"),
       {"path physics.p mixes"}},
      {"SelectEvents naming no trigger path",
       physicsWith("analyzers: { b: { module_type: ArtTestAnalyzer log: \"x\" "
                   "SelectEvents: [nopath] } } e: [b]"),
       {"physics.analyzers.b.SelectEvents names 'nopath'"}},
      {"cet::exception in produce",
       physicsWith("producers: { boom: { module_type: ArtTestThrower atEvent: 3 } } p: [boom]"),
       {"art: TestFailure: deliberate failure in produce",
        "while calling produce of module 'boom' (ArtTestThrower) for run: 1 subRun: 1 event: 3"}},
      {"std::exception in a constructor",
       physicsWith("producers: { boom: { module_type: ArtTestThrower where: constructor kind: std "
                   "} } p: [boom]"),
       {"art: StdException: std::runtime_error: deliberate failure in constructor",
        "while constructing module 'boom' (ArtTestThrower)"}},
      {"string thrown in beginRun",
       physicsWith("producers: { boom: { module_type: ArtTestThrower where: beginRun kind: "
                   "string } } p: [boom]"),
       {"art: UnknownException: a string was thrown: deliberate failure in beginRun",
        "while calling beginRun of module 'boom' (ArtTestThrower) for run: 1"}},
      {"output of a product without dictionary",
       physicsWith(
           "producers: { nd: { module_type: ArtTestProducer declareNoDict: true } } p: [nd]") +
           "outputs: { out: { module_type: ArtTestOutput fileName: \"o.txt\" } }\n",
       {"art: DictionaryNotFound: output module 'out' cannot write the product arttest::NoDict "
        "'nd::DUMMY'",
        "no dictionary for type arttest::NoDict", "while calling beginJob of module 'out'"}},
      {"put without produces",
       physicsWith(
           "producers: { p1: { module_type: ArtTestProducer putUndeclared: true } } p: [p1]"),
       {"art: ProductPutFailure: module 'p1' puts a product of type 'int'",
        "while calling produce of module 'p1'"}},
      {"service asked for but not configured",
       physicsWith("analyzers: { a: { module_type: ArtTestAnalyzer log: \"x\" useService: true } } "
                   "e: [a]"),
       {"art: ServiceNotFound: service arttest::ArtTestService is not configured",
        "while calling beginRun of module 'a'"}},
      {"handle of a missing product used",
       physicsWith("analyzers: { a: { module_type: ArtTestAnalyzer log: \"x\" deref: nothing } } "
                   "e: [a]"),
       {"art: ProductNotFound: no product of type 'arttest::Thing' with module label 'nothing'",
        "while calling analyze of module 'a' (ArtTestAnalyzer) for run: 1 subRun: 1 event: 1"}},
      {"process name used by the input",
       "process_name: DAQ\nsource: { module_type: ArtTestSource inputProcess: DAQ items: [] }\n",
       {"art: Configuration: process_name 'DAQ' is already used"}},
      {"no source",
       "process_name: X\n",
       {"art: Configuration: the configuration has no source table"}},
      {"bad process name", "process_name: \"A_B\"\n" + kSource, {"process_name 'A_B'"}},
  };
}

// Uses EXPECT checks that print the case name, so one failing case does not hide the results of
// the later ones. A new ScratchDir per case keeps files such as the copied library out of the next
// job.
TEST(ArtErrors, EachFailureGivesStatusOneAndOneMessageNamingTheCause) {
  for (auto const& c : cases()) {
    ScratchDir dir;
    dir.write("job.fcl", c.config);
    // Left empty, this still makes runArt unset TARNDAQ_PLUGIN_PATH in the child, so a value from
    // the caller's shell cannot change the result.
    arttest::EnvChanges env;
    // The copy differs from the original in the part of the file name before
    // "_ArtTestAnalyzer_module.so", so both libraries match the same module type.
    if (c.pluginCopy) {
      std::filesystem::copy_file(
          std::string(TARN_LIB_DIR) + "/libart_test_ArtTestAnalyzer_module.so",
          dir.file("libcopy_ArtTestAnalyzer_module.so"));
      // Both directories have to be on the path, since the duplicate is found only if the copy and
      // the original are both seen. runArt applies this value after its own unsetenv, so it
      // survives.
      env["TARNDAQ_PLUGIN_PATH"] = dir.path() + ":" + TARN_LIB_DIR;
    }
    // The relative name works because runArt changes to the scratch directory before it starts the
    // program.
    auto const r = runArt(dir, {"-c", "job.fcl"}, env);
    // Also catches crashes and start failures: runArt returns 128 plus the signal number for a
    // killed program and 127 when execv fails.
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
    for (auto const& part : c.expected)
      EXPECT_NE(r.err.find(part), std::string::npos) << c.name << ": no '" << part << "' in\n"
                                                     << r.err;
    // Counts "art: " only at the start of the stream or right after a newline, so the same text
    // inside a line does not count. For "art: a\nb art: c\nart: d" the result is 2. Testing p == 0
    // first keeps r.err[p - 1] from being read before the start.
    std::size_t messages = 0;
    for (std::size_t p = r.err.find("art: "); p != std::string::npos;
         p = r.err.find("art: ", p + 1))
      if (p == 0 || r.err[p - 1] == '\n') ++messages;
    EXPECT_EQ(messages, 1u) << c.name << "\n" << r.err;
    // A failed job must not end with the summary that a completed job prints.
    EXPECT_EQ(r.err.find("Event summary"), std::string::npos) << c.name;
  }
}

// Repeats the missing dictionary case with a log in the producer, which shows how far the job got
// before it stopped.
TEST(ArtErrors, AFailingOutputCheckStopsTheJobBeforeAnyEvent) {
  ScratchDir dir;
  // physicsWith closes the physics table, so the appended outputs table is at top level. The
  // relative log name ends up in the scratch directory, the program's working directory.
  dir.write("job.fcl", physicsWith(R"(
producers: { nd: { module_type: ArtTestProducer declareNoDict: true log: "log.txt" } }
p: [nd]
)") + "outputs: { out: { module_type: ArtTestOutput fileName: \"o.txt\" } }\n");
  auto const r = runArt(dir, {"-c", "job.fcl"});
  EXPECT_EQ(r.status, 1);
  auto const lines = arttest::readLines(dir.file("log.txt"));
  // The producer's beginJob comes before the output module's beginJob, where the check fails. The
  // producer would also log beginRun, produce and endJob, so comparing the whole file shows that
  // none of them was called.
  EXPECT_EQ(lines, (std::vector<std::string>{"nd constructed", "nd beginJob"}));
}

}  // namespace
