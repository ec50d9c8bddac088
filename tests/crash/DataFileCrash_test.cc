// Crash safety of data-file writing, shown on whole art jobs: the detector
// simulation source feeding RootOutput.
// - A job killed (SIGKILL) at random moments, many times over, with commit
//   groups by time, by size, and with a commit per event, leaves each time
//   either no file yet or a data file that opens cleanly, whose events are
//   numbered 1, 2, ... without a gap and end at a group's end, which holds
//   at least every group whose commit the job logged before the kill, and
//   whose every product is the one a replay of the simulation makes.
// - A job whose file cannot grow (a file-size limit, a full disk) or cannot
//   be created ends with an error naming the file and leaves no damaged
//   file: only whole, intact events, or no file at all; also under a
//   shell's `ulimit -f`, where the art program itself must keep SIGXFSZ
//   from killing it, and on a small tmpfs that fills up.
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/Simulation/DetectorSim.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/SimChecksum.hh"

#include "DataFileJob_test.hh"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using datafiletest::ArtJob;
using datafiletest::committedEvents;
using datafiletest::integrityCheck;
using datafiletest::JobResult;
using datafiletest::Scratch;

// The simulated events: three V1720 boards of 2000 samples per channel
// (about 100 kB per event, so that a commit spans several pages), the
// trigger and the TDC fragment. A small noise pool keeps the start short.
std::string const kSource = "seed: 7 boards: 3 record_length: 2000 noise_pool_samples: 65536";

// A job writing the simulated events to `file`; numberEvents -1: until
// killed. output: more settings of RootOutput (its commit groups).
std::string writerConfig(Scratch const& dir, std::string const& file, int numberEvents,
                         std::string const& output = "") {
  return dir.write("write.fcl",
                   "process_name: SIMWRITE\n"
                   "source: { module_type: TarnDetectorSim " +
                       kSource + " numberEvents: " + std::to_string(numberEvents) +
                       " }\n"
                       "physics: { e1: [ out ] end_paths: [ e1 ] }\n"
                       "outputs: { out: { module_type: RootOutput fileName: \"" +
                       file + "\" " + output + " } }\n");
}

// The events in the file after each commit the writer logged (at debug
// level: "data file 'sim.db': committed 5 events (25 in the file)").
std::vector<std::int64_t> loggedCommits(std::string const& err) {
  static std::regex const line(
      R"(data file 'sim\.db': committed \d+ events \((\d+) in the file\))");
  std::vector<std::int64_t> totals;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
    totals.push_back(std::stoll((*it)[1]));
  return totals;
}

using Checksums = std::map<std::string, std::uint64_t>;  // product instance -> checksum

// The checksums of each event's products as the simulation makes them,
// computed in event order as far as asked for.
class Replay {
 public:
  Replay() : sim_(tarn::detectorSimConfig(fhicl::ParameterSet::make(kSource))) {}

  // The products of event n (from 1).
  Checksums const& event(std::uint32_t n) {
    while (events_.size() < n) {
      tarn::SimEvent const ev = sim_.next(static_cast<std::uint32_t>(events_.size() + 1));
      events_.push_back({{"V1720", tarn::fragmentsChecksum(ev.v1720)},
                         {"V1495", tarn::fragmentsChecksum(ev.v1495)},
                         {"V1190", tarn::fragmentsChecksum(ev.v1190)}});
    }
    return events_[n - 1];
  }

 private:
  tarn::DetectorSim sim_;
  std::vector<Checksums> events_;
};

// The checksums of the products of one event of an open file, each product
// read through its checksummed bytes and rebuilt by its dictionary.
Checksums storedProducts(art::DataFileReader& r, std::int64_t entry) {
  Checksums got;
  for (std::int64_t id : r.productsOf(entry)) {
    auto const& d = r.product(id)->description;
    auto const bytes = r.readProduct(entry, id);
    auto const p = art::DictionaryRegistry::instance().read(d.typeName, bytes.data(), bytes.size());
    auto const* w = dynamic_cast<art::Wrapper<std::vector<artdaq::Fragment>> const*>(p.get());
    if (w == nullptr) throw std::runtime_error("product " + d.displayName() + " is not fragments");
    got[d.instance] = tarn::fragmentsChecksum(*w->product());
  }
  return got;
}

// Opens a data file written by the job and checks every event: run 1,
// subrun 1, events 1, 2, ... in order, products equal to the replay's.
// Returns the number of events; a file that does not open throws.
std::uint32_t checkEveryEvent(std::string const& path, Replay& replay) {
  art::DataFileReader r(path);
  std::uint32_t events = 0;
  for (auto const& e : r.index()) {
    if (e.type != art::DataFileReader::EntryType::Event) continue;
    ++events;
    EXPECT_EQ(e.id.run(), 1u);
    EXPECT_EQ(e.id.subRun(), 1u);
    EXPECT_EQ(e.id.event(), events) << "events are not numbered 1, 2, ... without a gap";
    EXPECT_EQ(storedProducts(r, e.entry), replay.event(events)) << "event " << e.id;
  }
  EXPECT_EQ(r.eventCount(), events);
  return events;
}

class CrashSafety : public ::testing::Test {
 protected:
  // The dictionaries of the products are found through the plug-in path;
  // the jobs log their commits.
  void SetUp() override {
    setenv("TARNDAQ_PLUGIN_PATH", TARN_LIB_DIR, 1);
    setenv("TARNDAQ_LOG_LEVEL", "debug", 1);
  }
  void TearDown() override { unsetenv("TARNDAQ_LOG_LEVEL"); }

  Replay replay_;
};

// Milliseconds from starting a writing job that commits every event until
// its file holds one (the start-up of the program, slow under a sanitizer
// or a loaded machine).
// The job is killed then, as one more case of a kill between commits.
int startUpMs(Replay& replay) {
  Scratch dir;
  std::string const path = dir.file("sim.db");
  auto const start = std::chrono::steady_clock::now();
  auto const deadline = start + std::chrono::seconds(60);
  ArtJob job(dir, {"-c", writerConfig(dir, "sim.db", -1, "commitSeconds: 0")});
  while (committedEvents(path) < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto const took = std::chrono::steady_clock::now() - start;
  job.kill9();
  JobResult const r = job.wait();
  EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
  EXPECT_GE(checkEveryEvent(path, replay), 1u) << r.err;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
}

// What a killed job left: checked, and counted for the summary.
struct KillTally {
  int rounds = 0, noFile = 0, withJournal = 0, withEvents = 0;
  std::uint32_t mostEvents = 0;
  std::size_t commitsSeen = 0;
};

// Checks the file a killed job left: every event intact and in order, every
// group whose commit was logged or seen from outside (polled) present, and
// the events ending where a group ended.
void checkKilledJob(std::string const& path, std::string const& err, std::int64_t polled,
                    Replay& replay, KillTally& tally) {
  std::vector<std::int64_t> const commits = loggedCommits(err);
  std::int64_t const logged = commits.empty() ? 0 : commits.back();
  tally.commitsSeen += commits.size();
  if (!fs::exists(path)) {
    EXPECT_EQ(std::max(polled, logged), 0);
    ++tally.noFile;
    return;
  }
  if (fs::exists(path + "-journal")) ++tally.withJournal;
  std::int64_t events = 0;
  try {
    events = checkEveryEvent(path, replay);
  } catch (std::exception const& e) {
    ADD_FAILURE() << "the file left by the killed job does not read back: " << e.what();
    return;
  }
  EXPECT_GE(events, logged) << "groups whose commit completed were lost";
  EXPECT_GE(events, polled) << "committed events were lost";
  // The last commit may have completed without its line written yet.
  bool const groupEnd = events == 0 || events > logged ||
                        std::find(commits.begin(), commits.end(), events) != commits.end();
  EXPECT_TRUE(groupEnd) << events << " events: part of a group was kept";
  EXPECT_EQ(integrityCheck(path), "ok");
  if (events > 0) ++tally.withEvents;
  tally.mostEvents = std::max(tally.mostEvents, static_cast<std::uint32_t>(events));
}

TEST_F(CrashSafety, KilledWriterLeavesEveryCommittedGroupIntact) {
  // Random delays from the start of the job, so that kills land in the
  // start-up, in the creation of the file, inside open groups and inside
  // commits. The seed is printed to repeat a failing sequence.
  int const startUp = startUpMs(replay_);
  unsigned const seed = std::random_device{}();
  SCOPED_TRACE("kill delays drawn with seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> startDelayMs(startUp / 2, startUp + 1000);
  std::uniform_int_distribution<int> lastDelayUs(0, 20000);

  struct Mode {
    char const* what;
    std::string output;
    int rounds;
  };
  std::vector<Mode> const modes{
      {"groups of 0.2 s", "commitSeconds: 0.2", 8},
      {"groups of 3 events (250 kB)", "commitBytes: 250000", 6},
      {"a commit per event", "commitSeconds: 0", 7},
  };
  KillTally all;
  for (auto const& mode : modes) {
    SCOPED_TRACE(mode.what);
    KillTally tally;
    for (int round = 0; round < mode.rounds; ++round, ++tally.rounds) {
      SCOPED_TRACE("round " + std::to_string(round));
      Scratch dir;
      std::string const path = dir.file("sim.db");
      ArtJob job(dir, {"-c", writerConfig(dir, "sim.db", -1, mode.output)});
      std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs(rng)));
      std::int64_t const polled = committedEvents(path);
      std::this_thread::sleep_for(std::chrono::microseconds(lastDelayUs(rng)));
      job.kill9();
      JobResult const r = job.wait();
      ASSERT_EQ(r.status, 128 + SIGKILL) << "the job ended before the kill: " << r.err;
      checkKilledJob(path, r.err, polled, replay_, tally);
    }
    std::cout << mode.what << ": killed " << tally.rounds << " jobs: " << tally.noFile
              << " before the file existed, " << tally.withEvents << " with events (up to "
              << tally.mostEvents << "), " << tally.commitsSeen << " commits logged, "
              << tally.withJournal << " with a journal left" << std::endl;
    all.rounds += tally.rounds;
    all.withEvents += tally.withEvents;
  }
  std::cout << "first event committed " << startUp << " ms after the start" << std::endl;
  // Most delays must reach the writing itself, not only the start-up.
  EXPECT_GE(all.withEvents, all.rounds / 4);
}

TEST_F(CrashSafety, FileThatCannotBeWrittenEndsTheJobWithoutDamage) {
  // 20 events of about 100 kB. limit: the largest file the job may write
  // (0: none); output: the file name given to RootOutput.
  std::uint32_t const total = 20;
  struct Case {
    char const* what;
    rlim_t limit;
    std::string output;
    bool fails;
  };
  std::vector<Case> const cases{
      {"no limit", 0, "sim.db", false},
      {"full before the tables fit", 16 << 10, "sim.db", true},
      {"full before the first event fits", 200 << 10, "sim.db", true},
      {"full after some events", 1 << 20, "sim.db", true},
      {"inside a regular file", 0, "write.fcl/sim.db", true},
      {"a directory", 0, "dir.db", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    fs::create_directory(dir.file("dir.db"));
    JobResult const r =
        datafiletest::runArt(dir, {"-c", writerConfig(dir, c.output, total)}, c.limit);
    std::string const path = dir.file(c.output);
    if (!c.fails) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(checkEveryEvent(path, replay_), total);
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("data file '" + c.output + "'"), std::string::npos) << r.err;
    if (!fs::is_regular_file(path)) continue;  // nothing written: nothing damaged
    try {
      EXPECT_LT(checkEveryEvent(path, replay_), total);
    } catch (std::exception const& e) {
      ADD_FAILURE() << "the file left by the failed job does not read back: " << e.what();
    }
    EXPECT_EQ(integrityCheck(path), "ok");
  }
}

// The bash script run in dir with the art program as $0 and args as "$@",
// with SIGXFSZ at its default action as a login shell would have it: only
// the program itself can keep the signal from killing it. The job's status
// is that of the script.
JobResult runInBash(Scratch const& dir, std::string command, std::vector<std::string> const& args) {
  std::string const out = dir.file(".sh.out"), err = dir.file(".sh.err");
  std::string const art = std::string(TARN_BIN_DIR) + "/art";
  pid_t const pid = fork();
  if (pid == 0) {
    if (chdir(dir.dir().c_str()) != 0) _exit(126);
    unsetenv("TARNDAQ_PLUGIN_PATH");
    signal(SIGXFSZ, SIG_DFL);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv{const_cast<char*>("bash"), const_cast<char*>("-c"), command.data(),
                            const_cast<char*>(art.c_str())};
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/bin/bash", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  JobResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = datafiletest::slurp(out);
  r.err = datafiletest::slurp(err);
  return r;
}

// The art program under `ulimit -f` (1024-byte blocks).
JobResult runUnderUlimit(Scratch const& dir, std::vector<std::string> const& args,
                         unsigned kibibytes) {
  return runInBash(dir, "ulimit -f " + std::to_string(kibibytes) + " && exec \"$0\" \"$@\"", args);
}

TEST_F(CrashSafety, ShellFileSizeLimitEndsTheJobWithStatusOne) {
  // 20 events of about 100 kB under `ulimit -f 1024` (1 MiB): the job ends
  // with status 1, not killed by SIGXFSZ, naming the file and the limit, and
  // leaves whole groups of intact events.
  std::uint32_t const total = 20;
  struct Case {
    char const* what;
    std::string output;
    std::uint32_t group;  // events per group; 0: all in one
  };
  std::vector<Case> const cases{
      {"a commit per event", "commitSeconds: 0", 1},
      {"groups of 3 events (250 kB)", "commitBytes: 250000", 3},
      {"default groups", "", 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    JobResult const r =
        runUnderUlimit(dir, {"-c", writerConfig(dir, "sim.db", total, c.output)}, 1024);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("data file 'sim.db'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("file-size limit"), std::string::npos) << r.err;
    std::uint32_t events = 0;
    try {
      events = checkEveryEvent(dir.file("sim.db"), replay_);
    } catch (std::exception const& e) {
      ADD_FAILURE() << "the file left by the failed job does not read back: " << e.what();
    }
    EXPECT_LT(events, total);
    if (c.group > 0) {
      EXPECT_GE(events, c.group) << "the groups that fitted were lost";
      EXPECT_EQ(events % c.group, 0u) << "part of a group was kept";
    }
    EXPECT_EQ(integrityCheck(dir.file("sim.db")), "ok");
  }
}

TEST_F(CrashSafety, FullDiskEndsTheJobWithStatusOne) {
  // 20 events of about 100 kB written into a 1 MiB tmpfs of a mount
  // namespace of its own (root only): the disk fills up, the job ends with
  // status 1 naming the file, and the file, copied out of the tmpfs before
  // the namespace goes, holds whole groups of intact events.
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m)";
  std::uint32_t const total = 20;
  for (std::uint32_t group : {1u, 3u}) {
    SCOPED_TRACE(group);
    Scratch dir;
    fs::create_directory(dir.file("disk"));
    fs::create_directory(dir.file("left"));
    std::string const output =
        group == 1 ? "commitSeconds: 0" : "commitBytes: " + std::to_string(group * 90000);
    JobResult const r =
        runInBash(dir,
                  "exec unshare -m bash -c 'mount -t tmpfs -o size=1m tarndaq-full disk && "
                  "{ \"$0\" \"$@\"; s=$?; cp disk/* left/; exit $s; }' \"$0\" \"$@\"",
                  {"-c", writerConfig(dir, "disk/sim.db", total, output)});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("data file 'disk/sim.db'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("disk is full"), std::string::npos) << r.err;
    std::uint32_t events = 0;
    try {
      events = checkEveryEvent(dir.file("left/sim.db"), replay_);
    } catch (std::exception const& e) {
      ADD_FAILURE() << "the file left by the failed job does not read back: " << e.what();
    }
    EXPECT_LT(events, total);
    EXPECT_GE(events, group) << "the groups that fitted were lost";
    EXPECT_EQ(events % group, 0u) << "part of a group was kept";
    EXPECT_EQ(integrityCheck(dir.file("left/sim.db")), "ok");
  }
}

}  // namespace
