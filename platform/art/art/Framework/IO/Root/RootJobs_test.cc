// RootOutput and RootInput in art jobs run as programs: events written by
// one job read back in the next, lazily, from several files in order; the
// output honours SelectEvents; a second job writes read products again; bad
// inputs and outputs end the job with the file named; a job that is
// killed, or whose disk fills up, leaves a file whose every committed event
// reads back; and an interrupted job closes its files and exits with 130.
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "DataFileJob_test.hh"
#include "DataFileTestContent.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

using datafiletest::ArtJob;
using datafiletest::committedEvents;
using datafiletest::integrityCheck;
using datafiletest::runArt;
using datafiletest::Scratch;

// A job making `events` events of run `run` with the products of
// DataFileTestMaker ("maker", instances A, B, C) and writing them to file;
// selectEven: the output selects the path that keeps even events only;
// outputExtra: more settings of the output module.
std::string writerConfig(Scratch const& dir, std::string const& file, unsigned run, unsigned events,
                         unsigned words = 4, bool selectEven = false,
                         std::string const& outputExtra = "") {
  std::string const text =
      "process_name: W\n"
      "source: { module_type: EmptyEvent numberEvents: " +
      std::to_string(events) + " firstRun: " + std::to_string(run) +
      " }\n"
      "physics: {\n"
      "  producers: { maker: { module_type: DataFileTestMaker words: " +
      std::to_string(words) +
      " } }\n"
      "  filters: { even: { module_type: DataFileTestFilter } }\n"
      "  all: [ maker ]\n"
      "  evens: [ maker, even ]\n"
      "  e1: [ out ]\n"
      "  trigger_paths: [ all, evens ]\n"
      "  end_paths: [ e1 ]\n"
      "}\n"
      "outputs: { out: { module_type: RootOutput fileName: \"" +
      file + "\"" + (selectEven ? " SelectEvents: [ evens ]" : "") + " " + outputExtra + " } }\n";
  return dir.write("write-" + file + ".fcl", text);
}

// A job checking the given products of every event read (files given with -s).
std::string readerConfig(Scratch const& dir, std::string const& process,
                         std::string const& products, std::string const& extra = "") {
  return dir.write("read-" + process + ".fcl",
                   "process_name: " + process + "\n" + extra +
                       "physics: {\n"
                       "  analyzers: { check: { module_type: DataFileTestCheck products: [ " +
                       products +
                       " ] } }\n"
                       "  e1: [ check ]\n"
                       "}\n");
}

void writeFile(Scratch const& dir, std::string const& file, unsigned run, unsigned events,
               bool selectEven = false) {
  auto const r = runArt(dir, {"-c", writerConfig(dir, file, run, events, 4, selectEven)});
  ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<std::string> eventLines(std::string const& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("event ", 0) == 0) lines.push_back(l.substr(6));
  return lines;
}

// Opens a data file written by DataFileTestMaker, checks every product of
// every event against what was made, and returns the number of events.
std::size_t checkEveryEvent(std::string const& path, std::size_t words) {
  setenv("TARNDAQ_PLUGIN_PATH", TARN_LIB_DIR, 1);
  art::DataFileReader r(path);
  std::size_t events = 0;
  for (auto const& e : r.index()) {
    if (e.type != art::DataFileReader::EntryType::Event) continue;
    auto const ids = r.productsOf(e.entry);
    EXPECT_EQ(ids.size(), 3u) << e.id;
    for (std::int64_t id : ids) {
      auto const& d = r.product(id)->description;
      auto const bytes = r.readProduct(e.entry, id);
      auto const p =
          art::DictionaryRegistry::instance().read(d.typeName, bytes.data(), bytes.size());
      auto const& frags =
          *dynamic_cast<art::Wrapper<std::vector<artdaq::Fragment>> const&>(*p).product();
      EXPECT_TRUE(frags == datafiletest::content(e.id.event(), d.instance, words)) << e.id;
    }
    ++events;
  }
  return events;
}

TEST(RootJobs, WrittenEventsReadBackLazily) {
  Scratch dir;
  writeFile(dir, "w.db", 3, 6);
  auto const r = runArt(dir, {"-c", readerConfig(dir, "R", "\"maker:B\""), "-s", "w.db"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("checked 6 products in 6 events"), std::string::npos) << r.out;
  // The module asked for one product of three: the other two were never read.
  EXPECT_NE(r.err.find("read 6 of the 18 products stored in the 6 events read from 1 data file"),
            std::string::npos)
      << r.err;
}

TEST(RootJobs, FilesAreReadInTheOrderGiven) {
  Scratch dir;
  writeFile(dir, "f1.db", 1, 3);
  writeFile(dir, "f2.db", 2, 2);
  std::string const config = readerConfig(dir, "R", "\"maker:A\", \"maker:B\", \"maker:C\"");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> events;
  };
  std::vector<Case> const cases{
      {{}, {"2 1 1", "2 1 2", "1 1 1", "1 1 2", "1 1 3"}},
      {{"--nskip", "1", "-n", "3"}, {"2 1 2", "1 1 1", "1 1 2"}},
  };
  for (auto const& c : cases) {
    std::vector<std::string> args{"-c", config, "-s", "f2.db", "-s", "f1.db", "-o", "merged.db"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto const r = runArt(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(eventLines(r.out), c.events);
    // The output holds them in the same order, each run and subrun indexed.
    art::DataFileReader merged(dir.file("merged.db"));
    std::vector<std::string> indexed;
    for (auto const& e : merged.index()) {
      std::ostringstream os;
      os << e.id.run() << " " << e.id.subRun() << " " << e.id.event();
      if (e.type == art::DataFileReader::EntryType::Event) indexed.push_back(os.str());
    }
    EXPECT_EQ(indexed, c.events);
    EXPECT_EQ(merged.index().front().type, art::DataFileReader::EntryType::Run);
    EXPECT_EQ(merged.index().front().id.run(), 2u);
  }
}

TEST(RootJobs, OutputWritesOnlyTheEventsItSelects) {
  Scratch dir;
  writeFile(dir, "even.db", 1, 7, true);
  auto const r = runArt(dir, {"-c", readerConfig(dir, "R", "\"maker:A\", \"maker:B\", \"maker:C\""),
                              "-s", "even.db"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(eventLines(r.out), (std::vector<std::string>{"1 1 2", "1 1 4", "1 1 6"}));
}

TEST(RootJobs, SecondJobWritesReadProductsAgain) {
  Scratch dir;
  writeFile(dir, "first.db", 5, 4);
  // Job R reads first.db, adds ("again", "D") and writes everything out.
  std::string const rewrite =
      dir.write("rewrite.fcl",
                "process_name: R\n"
                "physics: {\n"
                "  producers: { again: { module_type: DataFileTestMaker instances: [ \"D\" ] } }\n"
                "  p1: [ again ]\n"
                "  e1: [ out ]\n"
                "  trigger_paths: [ p1 ]\n"
                "  end_paths: [ e1 ]\n"
                "}\n"
                "outputs: { out: { module_type: RootOutput fileName: \"second.db\" } }\n");
  auto r = runArt(dir, {"-c", rewrite, "-s", "first.db"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = runArt(dir,
             {"-c", readerConfig(dir, "T", "\"maker:A\", \"maker:B\", \"maker:C\", \"again:D\""),
              "-s", "second.db"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("checked 16 products in 4 events"), std::string::npos) << r.out;
  art::DataFileReader second(dir.file("second.db"));
  EXPECT_EQ(second.processHistory(), (std::vector<std::string>{"W", "R"}));
  EXPECT_EQ(second.products().size(), 4u);
}

TEST(RootJobs, BadInputFileEndsTheJobNamingIt) {
  Scratch dir;
  writeFile(dir, "good.db", 1, 2);
  std::filesystem::copy_file(dir.file("good.db"), dir.file("cut.db"));
  std::filesystem::resize_file(dir.file("cut.db"),
                               std::filesystem::file_size(dir.file("cut.db")) / 2);
  dir.write("text.db", "not a data file\n");
  std::string const config = readerConfig(dir, "R", "\"maker:A\"");
  for (std::string const name : {"missing.db", "text.db", "cut.db"}) {
    auto const r = runArt(dir, {"-c", config, "-s", "good.db", "-s", name});
    EXPECT_NE(r.status, 0) << name;
    EXPECT_NE(r.err.find("data file '" + name + "'"), std::string::npos) << r.err;
    EXPECT_EQ(eventLines(r.out).size(), 0u) << name << ": events processed before the error";
  }
}

TEST(RootJobs, UncreatableOutputEndsTheJobNamingIt) {
  Scratch dir;
  auto const r = runArt(dir, {"-c", writerConfig(dir, "x.db", 1, 2), "-o", "no-dir/out.db"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("data file 'no-dir/out.db'"), std::string::npos) << r.err;
}

TEST(RootJobs, BadCommitSettingsEndTheJobNamingThem) {
  Scratch dir;
  for (std::string const setting :
       {"commitSeconds: -1", "commitBytes: 0", "commitBytes: -5", "commitSeconds: \"soon\""}) {
    auto const r = runArt(dir, {"-c", writerConfig(dir, "x.db", 1, 2, 4, false, setting)});
    EXPECT_EQ(r.status, 1) << setting;
    std::string const key = setting.substr(0, setting.find(':'));
    EXPECT_NE(r.err.find(key), std::string::npos) << setting << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.db"))) << setting;
  }
}

TEST(RootJobs, FullDiskEndsTheJobAndKeepsCommittedGroups) {
  // About 1 MB per event, committed in groups of two (commitBytes), under a
  // 4 MiB file-size limit: the group that does not fit is rolled back whole.
  Scratch dir;
  std::size_t const words = 20000;
  auto const r =
      runArt(dir, {"-c", writerConfig(dir, "full.db", 1, 20, words, false, "commitBytes: 1500000")},
             4 << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("data file 'full.db'"), std::string::npos) << r.err;
  std::size_t const events = checkEveryEvent(dir.file("full.db"), words);
  EXPECT_GE(events, 2u);
  EXPECT_LT(events, 20u);
  EXPECT_EQ(events % 2, 0u) << "part of a group was kept";
}

TEST(RootJobs, KilledJobLeavesEveryCommittedEventReadable) {
  std::size_t const words = 20000;  // large events: the job spends its time committing
  for (std::int64_t killAfter : {1, 3, 6}) {
    Scratch dir;
    std::string const path = dir.file("killed.db");
    ArtJob job(dir, {"-c", writerConfig(dir, "killed.db", 1, 100000, words)});
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::int64_t seen = 0;
    while ((seen = committedEvents(path)) < killAfter &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    job.kill9();
    auto const r = job.wait();
    ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    ASSERT_GE(seen, killAfter) << "the job wrote too slowly: " << r.err;
    EXPECT_GE(checkEveryEvent(path, words), static_cast<std::size_t>(seen));
    // The file (restored to its last committed state when the kill came in
    // the middle of a commit) is sound.
    EXPECT_EQ(integrityCheck(path), "ok");
  }
}

TEST(RootJobs, InterruptedJobClosesItsFilesAndExitsWith130) {
  // An endless source; SIGINT once some events are committed. The job ends
  // between events: the open group is committed (every event the job reports
  // is in the file) and the histogram file is written.
  std::size_t const words = 2000;
  for (std::int64_t interruptAfter : {1, 5}) {
    Scratch dir;
    std::string const path = dir.file("stopped.db");
    std::string const config = writerConfig(dir, "stopped.db", 1, 0, words);
    std::string const text = std::regex_replace(datafiletest::slurp(config),
                                                std::regex("numberEvents: 0"), "numberEvents: -1");
    dir.write("endless.fcl", text + "services: { TFileService: { fileName: \"hist.root\" } }\n");
    ArtJob job(dir, {"-c", "endless.fcl"});
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (committedEvents(path) < interruptAfter && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    job.interrupt();
    auto const r = job.wait();
    ASSERT_EQ(r.status, 130) << r.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.err, m, std::regex("SIGINT: the job stops after (\\d+) events")))
        << r.err;
    std::size_t const reported = std::stoul(m[1].str());
    EXPECT_GE(reported, static_cast<std::size_t>(interruptAfter));
    EXPECT_EQ(checkEveryEvent(path, words), reported);
    EXPECT_EQ(integrityCheck(path), "ok");
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    EXPECT_GT(std::filesystem::file_size(dir.file("hist.root")), 0u);
  }
}

}  // namespace
