// The art program on configurations with settings that nothing reads: a
// warning naming the module (or service, or source), the key and the nearest
// key that was read; with --strict-config or services.scheduler.strictConfig
// the job stops with status 1 before any event. A correct job warns of
// nothing, including the keys the framework itself reads for every module.
#include "ArtJob_test.hh"
#include "art/Framework/EventProcessor/UnreadKeys.h"
#include "fhiclcpp/ParameterSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using arttest::runArt;
using arttest::ScratchDir;

// Every kind of module and a service, with the framework's own keys
// (SelectEvents, outputCommands, module_label) and the source's maxEvents.
std::string correctJob(std::string const& extra = "") {
  // Extra comes last, on lines of its own, so its dotted names act on tables that already stand:
  // "physics.producers.prod.valeu: 3" puts valeu beside value: 7 in prod and leaves the rest as it
  // was. A strictConfig line lands in the scheduler table the same way. A key added to this text
  // that nothing reads would break CorrectJobWarnsOfNothingEvenWhenStrict.
  return "process_name: CHECK\n"
         "services: { ArtTestService: { log: \"svc.txt\" } scheduler: { wantSummary: false } }\n"
         "source: { module_type: EmptyEvent numberEvents: 4 maxEvents: 3 }\n"
         "physics: {\n"
         "  producers: { prod: { module_type: ArtTestProducer value: 7 module_label: prod } }\n"
         "  filters: { even: { module_type: ArtTestFilter modulus: 2 } }\n"
         "  analyzers: { ana: { module_type: ArtTestAnalyzer log: \"ana.txt\" things: [prod] } }\n"
         "  p: [prod, even]\n"
         "  e: [ana, out]\n"
         "}\n"
         "outputs: { out: { module_type: ArtTestOutput fileName: \"o.txt\"\n"
         "  SelectEvents: [p] outputCommands: [\"keep *\"] } }\n" +
         extra;
}

struct Case {
  char const* name;
  std::string override;                // appended to the correct job
  std::vector<std::string> expected;   // parts of the warning
  std::vector<std::string> forbidden;  // must not appear
};

// Each override adds a key and replaces none, so required settings such as the output's fileName
// stay and the job can still end with status 0. Neither remainder nor firstEvent stands in the
// job: the suggestion has to come from the keys the code asked for, as ArtTestFilter does for
// remainder with default 0, not from those written down. In the last case the line break after
// "not used" shows that no suggestion follows.
std::vector<Case> cases() {
  return {
      {"misspelt producer key",
       "physics.producers.prod.valeu: 3\n",
       {"module 'prod' (physics.producers.prod): key 'valeu' is not used; did you mean 'value'?"}},
      {"misspelt filter key",
       "physics.filters.even.remaindr: 1\n",
       {"module 'even' (physics.filters.even): key 'remaindr'", "did you mean 'remainder'?"}},
      {"misspelt output key",
       "outputs.out.filename: \"x.txt\"\n",
       {"module 'out' (outputs.out): key 'filename'", "did you mean 'fileName'?"}},
      {"misspelt service key",
       "services.ArtTestService.lgo: \"x\"\n",
       {"service 'ArtTestService': key 'lgo' is not used; did you mean 'log'?"}},
      {"misspelt source key",
       "source.firstevent: 5\n",
       {"source: key 'firstevent' is not used; did you mean 'firstEvent'?"}},
      {"a key like no other gets no suggestion",
       "physics.analyzers.ana.zzzzzzzz: 1\n",
       {"module 'ana' (physics.analyzers.ana): key 'zzzzzzzz' is not used\n"},
       {"did you mean"}},
  };
}

TEST(ArtConfigCheck, UnreadKeysWarnNamingModuleKeyAndSuggestion) {
  for (auto const& c : cases()) {
    SCOPED_TRACE(c.name);
    // A new directory per case keeps the files of one run, above all the logs that are appended
    // to, out of the next.
    ScratchDir dir;
    dir.write("job.fcl", correctJob(c.override));
    auto const r = runArt(dir, {"-c", "job.fcl"});
    // Without strict mode an unread key is reported but leaves the exit status at 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
    for (auto const& part : c.expected) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    for (auto const& part : c.forbidden) EXPECT_EQ(r.err.find(part), std::string::npos) << r.err;
  }
}

TEST(ArtConfigCheck, StrictConfigStopsTheJobBeforeAnyEvent) {
  struct Strict {
    char const* name;
    std::string extra;
    std::vector<std::string> args;
  };
  // One mistake in a module and one in a service, so the list has to cover both places. The
  // value's type does not matter, as nothing reads lgo: here it is a number, in cases() a string.
  std::string const typo = "physics.producers.prod.valeu: 3\nservices.ArtTestService.lgo: 1\n";
  std::vector<Strict> const ways = {
      {"option", typo, {"--strict-config"}},
      {"scheduler setting", typo + "services.scheduler.strictConfig: true\n", {}},
  };
  for (auto const& w : ways) {
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    dir.write("job.fcl", correctJob(w.extra));
    std::vector<std::string> args = {"-c", "job.fcl"};
    args.insert(args.end(), w.args.begin(), w.args.end());
    auto const r = runArt(dir, args);
    // An unrecognised option would give status 2 (see HelpAndBadCommandLines), so 1 also shows
    // that the command line itself was accepted.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("art: Configuration: settings that nothing reads"), std::string::npos)
        << r.err;
    // Both mistakes are listed at once, so one run shows them all.
    EXPECT_NE(r.err.find("key 'valeu' is not used; did you mean 'value'?"), std::string::npos);
    EXPECT_NE(r.err.find("key 'lgo' is not used; did you mean 'log'?"), std::string::npos);
    // readFile returns an empty string for a missing file as well as for an empty one.
    // ArtTestAnalyzer logs from beginJob on, so an empty ana.txt means the job stopped before that
    // call, not just before the first event.
    EXPECT_TRUE(arttest::readFile(dir.file("ana.txt")).empty()) << "no event may be processed";
  }
}

TEST(ArtConfigCheck, CorrectJobWarnsOfNothingEvenWhenStrict) {
  for (std::vector<std::string> const& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--strict-config"}}) {
    ScratchDir dir;
    dir.write("job.fcl", correctJob());
    std::vector<std::string> args = {"-c", "job.fcl"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto const r = runArt(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    // Looks for the wording of the message as well, so a report without the word "warning" would
    // be caught too.
    EXPECT_EQ(r.err.find("not used"), std::string::npos) << r.err;
  }
}

}  // namespace

TEST(ArtConfigCheck, NestedTablesAreCheckedWithSuggestionsFromTheirOwnTable) {
  auto ps =
      fhicl::ParameterSet::make("top: 1 sub: { use_diffs: true usediffs: false } skip: { x: 1 }");
  // The values are thrown away; the calls matter because reading marks a key as used. The second
  // read goes through the set returned for sub and must still count for ps, or sub.use_diffs would
  // be reported as well.
  ps.get<int>("top");
  ps.get<fhicl::ParameterSet>("sub").get<bool>("use_diffs");
  auto const keys = art::findUnreadKeys(ps, "module 'm'");
  // The checks below index keys, so a wrong count has to end the test here. The two are
  // sub.usediffs and skip, in the order of the text; skip was not read and counts once, with no
  // entry of its own for the x inside.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(art::describe(keys[0]),
            "module 'm': key 'sub.usediffs' is not used; did you mean 'sub.use_diffs'?");
  EXPECT_EQ(art::describe(keys[1]), "module 'm': key 'skip' is not used");
}
