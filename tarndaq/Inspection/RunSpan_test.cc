// runspan run as a program over data files written by art jobs (EmptyEvent
// and the test source TarnTestRuns, with RootOutput, and RootInput merging
// files): the first and last event whatever the order written, one event, no
// event, and the cases without an answer (missing file, files without the
// tree, a damaged index, wrong argument counts).
#include "ArtJob_test.hh"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TFile.h"
#include "TH1F.h"

namespace {

using arttest::JobResult;
using arttest::ScratchDir;

// The whole output expected when there is no answer: one line of three tab-separated words,
// compared exactly, where an answer has two lines of numbers.
std::string const kEmpty = "empty\tempty\tempty\n";

// Runs build/bin/runspan with args, its output streams in files of dir.
JobResult runspan(ScratchDir const& dir, std::vector<std::string> const& args) {
  // The program is the built binary under TARN_BIN_DIR, not one found through PATH.
  std::string const program = std::string(TARN_BIN_DIR) + "/runspan";
  std::string const outFile = dir.file(".runspan.stdout"), errFile = dir.file(".runspan.stderr");
  pid_t const pid = fork();
  // The child leaves by _exit on failure, so that the forked copy of the test program neither
  // flushes inherited buffers nor runs exit handlers. Status 126 means the streams could not be
  // redirected, 127 that the program could not be started.
  if (pid == 0) {
    if (!freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr))
      _exit(126);
    // execv wants a null-terminated array of char*. The pointers refer to program and args, which
    // stay alive until the new image replaces the child.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // The output files are read only after the child has ended, so they are complete.
  waitpid(pid, &status, 0);
  // Death by a signal becomes 128 plus its number, for example 139 for signal 11, so a crash
  // cannot pass for the statuses 0 and 255 expected below.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          arttest::readFile(outFile), arttest::readFile(errFile)};
}

// Writes the data file `name` in dir from an art job with this source table
// (and any further arguments to the art program).
std::string writeDataFile(ScratchDir const& dir, std::string const& name, std::string const& source,
                          std::vector<std::string> extra = {}) {
  // source is spliced in as a complete FHiCL entry. The output name is given bare while the caller
  // gets dir.file(name), so the job has to write into dir.
  std::string const job = "process_name: Write\nservices: { scheduler: { progressEvery: 0 } }\n" +
                          source + "\noutputs: { out: { module_type: RootOutput fileName: \"" +
                          name + "\" } }\n";
  std::vector<std::string> args{"-c", dir.write(name + ".fcl", job)};
  args.insert(args.end(), extra.begin(), extra.end());
  JobResult const r = arttest::runArt(dir, args);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns a
  // string. After a failed job the path is still returned, and the job's error text is reported
  // here.
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.file(name);
}

// items goes in as it stands, so the caller writes the quotes and commas: "7 2 4" is run, subrun
// and event, "12" a run alone.
std::string runs(std::string const& items) {
  return "source: { module_type: TarnTestRuns events: [" + items + "] }";
}

TEST(RunSpan, PrintsTheLowestAndHighestEventWhateverTheOrderWritten) {
  ScratchDir dir;
  struct Case {
    char const* what;
    std::string path;
    std::string out;
  };
  std::string const run9 = writeDataFile(
      dir, "run9.root", "source: { module_type: EmptyEvent firstRun: 9 numberEvents: 2 }");
  std::string const run2 = writeDataFile(dir, "run2.root",
                                         "source: { module_type: EmptyEvent firstRun: 2 "
                                         "firstSubRun: 3 firstEvent: 5 numberEvents: 3 }");
  // Events compare by run, then subrun, then event. In the first case 7 2 4 is above 7 1 30
  // because subrun 2 outranks event 30, and run 12 does not count as it has no event. The merge
  // takes run 9 first, yet 2 3 5 must be printed first. In the last case 4294967294 exceeds a
  // signed 32-bit integer; read as one it would be -2 and sort below run 1.
  Case const cases[] = {
      {"runs, subruns and events out of order, a run without events last",
       writeDataFile(dir, "mixed.root",
                     runs("\"7 2 4\", \"7 2 1\", \"3 9 12\", \"3 9 2\", \"7 1 30\", \"12\"")),
       "3\t9\t2\n7\t2\t4\n"},
      {"two files merged, the later run first",
       writeDataFile(dir, "merged.root", "source: { module_type: RootInput }",
                     {"-s", run9, "-s", run2, "--process-name", "Merge"}),
       "2\t3\t5\n9\t1\t2\n"},
      {"one event",
       writeDataFile(
           dir, "one.root",
           "source: { module_type: EmptyEvent firstRun: 4 firstEvent: 17 numberEvents: 1 }"),
       "4\t1\t17\n4\t1\t17\n"},
      {"largest numbers",
       writeDataFile(dir, "big.root", runs("\"4294967294 4294967294 4294967294\", \"1 0 0\"")),
       "1\t0\t0\n4294967294\t4294967294\t4294967294\n"},
  };
  for (auto const& c : cases) {
    JobResult const r = runspan(dir, {c.path});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST(RunSpan, PrintsTheEmptyLineWhenThereIsNoAnswer) {
  ScratchDir dir;
  std::string const hists = dir.file("hists.root");
  {
    // The end of the block destroys f, which closes the file, so runspan later opens a complete
    // ROOT file that merely lacks the tree.
    TFile f(hists.c_str(), "RECREATE");
    TH1F h("h", "h", 2, 0, 2);
    f.WriteTObject(&h);
  }
  std::string const plain = dir.file("plain.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(plain.c_str(), &db), SQLITE_OK);
  // The table has the name that the damaged file's index is updated under below, so a matching
  // table name alone must not get an answer.
  sqlite3_exec(db, "CREATE TABLE FileIndex(run, subrun, event, entry)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string const damaged = writeDataFile(dir, "damaged.root", runs("\"1 1 1\", \"1 1 2\""));
  ASSERT_EQ(sqlite3_open(damaged.c_str(), &db), SQLITE_OK);
  // Only the index is addressed: the row of event 2 is renumbered to 3 while the stored events
  // keep 1 and 2, so the two disagree.
  sqlite3_exec(db, "UPDATE FileIndex SET event = 3 WHERE event = 2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  struct Case {
    char const* what;
    std::string path;
    char const* err;  // expected on standard error
  };
  Case const cases[] = {
      {"missing file", dir.file("missing.root"), ""},
      {"runs and subruns but no event", writeDataFile(dir, "noevent.root", runs("\"5\", \"6\"")),
       ""},
      {"histogram file without the tree", hists, ""},
      {"SQLite database of another kind", plain, "Error in <TFile::TFile>"},
      {"text file", dir.write("text.root", "1\t1\t1\n"), "Error in <TFile::TFile>"},
      {"empty file", dir.write("empty.root", ""), "Error in <TFile::TFile>"},
      {"directory", dir.file(""), "Error in <TFile::TFile>"},
      {"index that does not match the events", damaged, "Error in <TBranch::GetEntry>"},
  };
  for (auto const& c : cases) {
    JobResult const r = runspan(dir, {c.path});
    // An exit status keeps eight bits, so a program returning -1 shows as 255.
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(r.out, kEmpty) << c.what;
    // The expected text is searched for as a substring, so other messages around it do not matter.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(RunSpan, WrongArgumentCountPrintsNothing) {
  ScratchDir dir;
  std::string const file = writeDataFile(dir, "one.root", runs("\"1 1 1\""));
  // No argument, then two. The file is a good one given twice, so a refusal can only come from the
  // count.
  for (auto const& args : {std::vector<std::string>{}, std::vector<std::string>{file, file}}) {
    JobResult const r = runspan(dir, args);
    EXPECT_EQ(r.status, 255) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_EQ(r.err, "") << args.size();
  }
}

}  // namespace
