// The art program's command line: --debug-config with includes, prolog
// references and overrides resolved, -n and --nskip, progress lines, help
// and bad options.
#include "ArtJob_test.hh"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using arttest::readFile;
using arttest::readLines;
using arttest::runArt;
using arttest::ScratchDir;

// Returns the run, subrun and event numbers, plus any product text, that the analyzer labelled
// "an" logged per event. The prefix has 10 characters and substr(11) drops the space after it too:
// "an analyze 1 1 103" becomes "1 1 103". Lines of other callbacks are left out, and a missing log
// gives an empty list.
std::vector<std::string> analyzed(std::string const& log) {
  std::vector<std::string> out;
  for (auto const& l : readLines(log))
    if (l.rfind("an analyze", 0) == 0) out.push_back(l.substr(11));
  return out;
}

TEST(ArtOptions, DebugConfigWritesTheResolvedConfigurationAndRunsNothing) {
  ScratchDir dir;
  dir.write("inc_common.fcl", R"(
BEGIN_PROLOG
an_cfg: { module_type: ArtTestAnalyzer log: "log.txt" }
END_PROLOG
)");
  // The last line follows the @local reference, so it adds things to the table copied from the
  // prolog. The process name, the event count and orig.txt are there to be overruled by the
  // command line below.
  dir.write("job.fcl", R"(#include "inc_common.fcl"
process_name: TEST
source: { module_type: EmptyEvent numberEvents: 10 }
physics: { analyzers: { an: @local::an_cfg } e: [an] }
outputs: { o1: { module_type: ArtTestOutput fileName: "orig.txt" } }
physics.analyzers.an.things: [ "x" ]
)");
  // The include is looked up through this path. The rerun of resolved.fcl below does without it,
  // which works only if no include is left in the written text.
  arttest::EnvChanges const env{{"FHICL_FILE_PATH", dir.path()}};
  auto const r = runArt(dir,
                        {"-c", "job.fcl", "-n", "3", "-o", "new.txt", "--process-name", "OTHER",
                         "--debug-config", "resolved.fcl"},
                        env);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string const text = readFile(dir.file("resolved.fcl"));
  // Shows where the options end up: -n as the source's maxEvents, -o as the fileName of the
  // output. Strings come out in quotes even where job.fcl had none, as with module_type.
  for (char const* part :
       {"maxEvents: 3", "fileName: \"new.txt\"", "module_type: \"ArtTestAnalyzer\"",
        "process_name: \"OTHER\"", "things: [\"x\"]"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  for (char const* gone : {"PROLOG", "an_cfg", "@local", "#include", "orig.txt"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in\n" << text;
  // The analyzer would create its log in beginJob, so a missing file shows that the job did not
  // get even that far.
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt")));

  // The written configuration is a complete job of its own.
  auto const again = runArt(dir, {"-c", "resolved.fcl"});
  ASSERT_EQ(again.status, 0) << again.err;
  // Three events come from maxEvents: 3, though the source could give 10. No module makes a
  // product x, so "x=missing" is the expected text and proves that the override of things survived
  // the round trip.
  EXPECT_EQ(analyzed(dir.file("log.txt")),
            (std::vector<std::string>{"1 1 1 x=missing", "1 1 2 x=missing", "1 1 3 x=missing"}));
  // ArtTestOutput opens its file in the constructor, so this shows that the module was made with
  // the new name, not that events were written.
  EXPECT_TRUE(std::filesystem::exists(dir.file("new.txt")));

  // The name "-" sends the text to standard output. Repeated -s options gather into one list in
  // the order given; a.dat and b.dat do not exist, which must not matter when nothing is run.
  auto const toStdout =
      runArt(dir, {"-c", "job.fcl", "-s", "a.dat", "-s", "b.dat", "--debug-config", "-"}, env);
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_NE(toStdout.out.find("fileNames: [\"a.dat\", \"b.dat\"]"), std::string::npos)
      << toStdout.out;
}

// The printed configuration may hold secrets of owner-only included files (a
// database password): the file is written readable by its owner only, under
// any umask, also when it replaces a file that was readable by all - and a
// reader who had that file open never sees the new text.
TEST(ArtOptions, DebugConfigFileIsReadableByItsOwnerOnly) {
  ScratchDir dir;
  dir.write("secret.fcl", "BEGIN_PROLOG\ndb: { password: \"s3cr3t-pw\" }\nEND_PROLOG\n");
  chmod(dir.file("secret.fcl").c_str(), 0600);
  dir.write("job.fcl", "#include \"secret.fcl\"\nservices: { DBInterface: @local::db }\n");
  struct Case {
    char const* name;
    bool existing;  // replaces a file of mode 0666 that a reader holds open
  } const cases[] = {{"new.fcl", false}, {"old.fcl", true}};
  // The umask is inherited by the art process. With 0 it takes no permission bits away, so the
  // mode 0600 checked below has to come from the program itself. It belongs to the whole test
  // process and is put back after the loop.
  mode_t const oldMask = umask(0);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    int reader = -1;
    if (c.existing) {
      dir.write(c.name, "old text\n");
      chmod(dir.file(c.name).c_str(), 0666);
      // Opened before the run, so this descriptor stays on the old file if the name is given to a
      // new one. Rewriting the old file in place would show up in the read below.
      reader = open(dir.file(c.name).c_str(), O_RDONLY);
      ASSERT_GE(reader, 0);
    }
    auto const r = runArt(dir, {"-c", "job.fcl", "--debug-config", c.name});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(dir.file(c.name).c_str(), &st), 0);
    // The mask removes the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky, so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(readFile(dir.file(c.name)).find("s3cr3t-pw"), std::string::npos);
    if (reader >= 0) {
      std::string seen(4096, '\0');
      ssize_t const n = read(reader, seen.data(), seen.size());
      close(reader);
      // An error or end of file (n of 0 or less) counts as an empty text and fails the comparison.
      EXPECT_EQ(seen.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), "old text\n");
    }
  }
  umask(oldMask);
  // A device is no file to replace: refused, and nothing written.
  auto const dev = runArt(dir, {"-c", "job.fcl", "--debug-config", "/dev/null"});
  EXPECT_EQ(dev.status, 1);
  EXPECT_NE(dev.err.find("cannot write the configuration to '/dev/null' (--debug-config): not a "
                         "regular file"),
            std::string::npos)
      << dev.err;
  // Nothing else is left in the folder (no temporary file).
  std::size_t files = 0;
  for (auto const& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string()[0] != '.') ++files;
  // The four are secret.fcl, job.fcl, new.fcl and old.fcl; the loop leaves out names with a
  // leading dot because runArt keeps its captured output in such files here.
  EXPECT_EQ(files, 4u);
}

TEST(ArtOptions, SkipAndCountSelectTheEventsProcessed) {
  ScratchDir dir;
  dir.write("job.fcl", R"(
source: { module_type: EmptyEvent numberEvents: 10 firstEvent: 100 }
physics: { analyzers: { an: { module_type: ArtTestAnalyzer log: "log.txt" } } e: [an] }
)");
  auto const r = runArt(dir, {"-c", "job.fcl", "--nskip", "3", "-n", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The source makes events 100 to 109; skipping 3 starts at 103 and a count of 4 ends at 106. The
  // summary below counts the skipped events apart from those read.
  EXPECT_EQ(analyzed(dir.file("log.txt")),
            (std::vector<std::string>{"1 1 103", "1 1 104", "1 1 105", "1 1 106"}));
  EXPECT_NE(r.err.find("Event summary: 4 events read, 4 passed, 0 failed, 3 skipped"),
            std::string::npos)
      << r.err;

  // More events asked for than the source has: all of them.
  auto const rest = runArt(dir, {"-c", "job.fcl", "--nskip", "8", "-n", "5"});
  // Skipping 8 of 10 leaves events 108 and 109, and asking for 5 is no error. The log now holds
  // lines of both runs, since logLine appends, so the summary is checked instead.
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_NE(rest.err.find("2 events read"), std::string::npos) << rest.err;
}

TEST(ArtOptions, ProgressLinesComeAtTheConfiguredInterval) {
  ScratchDir dir;
  dir.write("every2.fcl", R"(
source: { module_type: EmptyEvent numberEvents: 5 }
services: { scheduler: { progressEvery: 2 } }
)");
  auto const r = runArt(dir, {"-c", "every2.fcl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Processed run: 1 subRun: 1 event: 2; 2 events in"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Processed run: 1 subRun: 1 event: 4; 4 events in"), std::string::npos)
      << r.err;
  // With an interval of 2, events 2 and 4 are reported and the odd ones are not.
  EXPECT_EQ(r.err.find("event: 3;"), std::string::npos) << r.err;

  // Without progressEvery the first event is already reported, with "event" in the singular.
  dir.write("adaptive.fcl", "source: { module_type: EmptyEvent numberEvents: 5 }\n");
  auto const a = runArt(dir, {"-c", "adaptive.fcl"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.err.find("Processed run: 1 subRun: 1 event: 1; 1 event in"), std::string::npos)
      << a.err;

  dir.write("quiet.fcl", R"(
source: { module_type: EmptyEvent numberEvents: 5 }
services: { scheduler: { progressEvery: 0 wantSummary: false } }
)");
  auto const q = runArt(dir, {"-c", "quiet.fcl"});
  ASSERT_EQ(q.status, 0) << q.err;
  // An interval of 0 turns the progress lines off and wantSummary: false the summary, so nothing
  // at all may be left on standard error.
  EXPECT_EQ(q.err, "");
}

TEST(ArtOptions, HelpAndBadCommandLines) {
  ScratchDir dir;
  auto const help = runArt(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: art -c <config.fcl>"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--debug-config"), std::string::npos) << help.out;

  struct Case {
    std::vector<std::string> args;
    char const* message;
  };
  // The file x.fcl is not there, yet the messages are about the options: these are checked before
  // the configuration is opened. Messages use an option's long name even when the short one was
  // typed, so -n is reported as --nevts.
  Case const cases[] = {
      {{"--bogus"}, "art: unrecognised option '--bogus'"},
      {{}, "art: no configuration given (-c)"},
      {{"-c"}, "art: the required argument for option '--config' is missing"},
      {{"-c", "x.fcl", "-n", "many"}, "art: the argument ('many') for option '--nevts' is invalid"},
      {{"-c", "x.fcl", "--nskip", "-2"}, "art: --nskip must not be negative"}};
  for (auto const& c : cases) {
    auto const r = runArt(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  auto const missing = runArt(dir, {"-c", "nothere.fcl"});
  // A good command line with an unreadable configuration gives 1, unlike the 2 of the usage errors
  // above.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothere.fcl"), std::string::npos) << missing.err;
}

}  // namespace
