// Crash safety of data-file writing, shown on whole art jobs: the detector
// simulation source feeding RootOutput.
// - A job killed (SIGKILL) at random moments, many times over, leaves each
//   time either no file yet or a data file that opens cleanly, whose events
//   are numbered 1, 2, ... without a gap, which holds at least the events
//   committed before the kill, and whose every product is the one a replay of
//   the simulation makes.
// - A job whose file cannot grow (a file-size limit, as on a full disk) or
//   cannot be created ends with an error naming the file and leaves no
//   damaged file: only whole, intact events, or no file at all.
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

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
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

// A job writing the simulated events to `file`; numberEvents -1: until killed.
std::string writerConfig(Scratch const& dir, std::string const& file, int numberEvents) {
  return dir.write("write.fcl",
                   "process_name: SIMWRITE\n"
                   "source: { module_type: TarnDetectorSim " +
                       kSource + " numberEvents: " + std::to_string(numberEvents) +
                       " }\n"
                       "physics: { e1: [ out ] end_paths: [ e1 ] }\n"
                       "outputs: { out: { module_type: RootOutput fileName: \"" +
                       file + "\" } }\n");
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
  // The dictionaries of the products are found through the plug-in path.
  void SetUp() override { setenv("TARNDAQ_PLUGIN_PATH", TARN_LIB_DIR, 1); }

  Replay replay_;
};

// Milliseconds from starting a writing job until its file holds an event
// (the start-up of the program, slow under a sanitizer or a loaded machine).
// The job is killed then, as one more case of a kill between commits.
int startUpMs(Replay& replay) {
  Scratch dir;
  std::string const path = dir.file("sim.db");
  auto const start = std::chrono::steady_clock::now();
  auto const deadline = start + std::chrono::seconds(60);
  ArtJob job(dir, {"-c", writerConfig(dir, "sim.db", -1)});
  while (committedEvents(path) < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto const took = std::chrono::steady_clock::now() - start;
  job.kill9();
  JobResult const r = job.wait();
  EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
  EXPECT_GE(checkEveryEvent(path, replay), 1u) << r.err;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
}

TEST_F(CrashSafety, KilledWriterLeavesEveryCommittedEventIntact) {
  // Random delays from the start of the job, so that kills land in the
  // start-up, in the creation of the file, between events and inside
  // commits. The seed is printed to repeat a failing sequence.
  int const startUp = startUpMs(replay_);
  unsigned const seed = std::random_device{}();
  SCOPED_TRACE("kill delays drawn with seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> startDelayMs(startUp / 2, startUp + 800);
  std::uniform_int_distribution<int> lastDelayUs(0, 20000);

  int const rounds = 20;
  int noFile = 0, withJournal = 0, withEvents = 0;
  std::uint32_t mostEvents = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Scratch dir;
    std::string const path = dir.file("sim.db");
    ArtJob job(dir, {"-c", writerConfig(dir, "sim.db", -1)});
    std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs(rng)));
    std::int64_t const committed = committedEvents(path);
    std::this_thread::sleep_for(std::chrono::microseconds(lastDelayUs(rng)));
    job.kill9();
    JobResult const r = job.wait();
    ASSERT_EQ(r.status, 128 + SIGKILL) << "the job ended before the kill: " << r.err;

    if (!fs::exists(path)) {
      EXPECT_EQ(committed, 0);
      ++noFile;
      continue;
    }
    if (fs::exists(path + "-journal")) ++withJournal;
    std::uint32_t events = 0;
    try {
      events = checkEveryEvent(path, replay_);
    } catch (std::exception const& e) {
      ADD_FAILURE() << "the file left by the killed job does not read back: " << e.what();
      continue;
    }
    EXPECT_GE(events, committed) << "committed events were lost";
    EXPECT_EQ(integrityCheck(path), "ok");
    if (events > 0) ++withEvents;
    mostEvents = std::max(mostEvents, events);
  }
  std::cout << "first event after " << startUp << " ms; killed " << rounds << " jobs: " << noFile
            << " before the file existed, " << withEvents << " with events (up to " << mostEvents
            << "), " << withJournal << " in the middle of a commit (journal left)\n";
  // Most delays must reach the writing itself, not only the start-up.
  EXPECT_GE(withEvents, rounds / 4);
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

}  // namespace
