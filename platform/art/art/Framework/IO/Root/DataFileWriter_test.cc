// DataFileWriter's commit groups and file layout: when a group becomes
// visible to another reader of the file, what a killed writer leaves, what
// a failed write leaves and how the writer reports it, how large a file is
// next to its products, and that files of the earlier 64 KiB pages still read.
#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Framework/IO/Root/SQLite.h"

#include "DataFileJob_test.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <thread>

namespace art {
namespace {

using datafiletest::committedEvents;
using datafiletest::integrityCheck;
using datafiletest::Scratch;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;
using Options = DataFileWriter::Options;

ProductDescription const kA{"std::vector<artdaq::Fragment>", "daq", "V1720", "W"};

double const kNever = std::numeric_limits<double>::infinity();

Options groups(double seconds, std::uint64_t bytes) {
  Options o;
  o.commitSeconds = seconds;
  o.commitBytes = bytes;
  return o;
}

Bytes bytesFor(EventNumber_t e, std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(e * 31 + i * 7);
  return b;
}

// A writer with process W and product kA declared; events of `size` bytes.
struct Writer {
  Writer(std::string const& path, Options options, std::size_t size = 100)
      : w(path, options), size(size) {
    w.writeProcessHistory({"W"});
    a = w.addProduct(kA);
  }
  void event(EventNumber_t e, SubRunNumber_t subRun = 1, RunNumber_t run = 1) {
    w.writeRun(RunID(run));
    w.writeSubRun(SubRunID(run, subRun));
    w.writeEvent(EventID(run, subRun, e), {{a, bytesFor(e, size)}});
  }
  DataFileWriter w;
  std::size_t size;
  std::int64_t a = 0;
};

// Checks that the file holds events 1..n of run 1 with their bytes.
void expectEvents(std::string const& path, std::size_t n, std::size_t size) {
  DataFileReader r(path);
  ASSERT_EQ(r.eventCount(), n) << path;
  EventNumber_t expected = 0;
  for (auto const& e : r.index()) {
    if (e.type != DataFileReader::EntryType::Event) continue;
    EXPECT_EQ(e.id.event(), ++expected);
    EXPECT_EQ(r.readProduct(e.entry, r.productsOf(e.entry).at(0)), bytesFor(e.id.event(), size));
  }
}

TEST(DataFileWriter, CommitOptionsAreChecked) {
  struct Case {
    Options options;
    char const* key;  // named in the error; null: accepted
  };
  std::vector<Case> const cases{
      {groups(-1, 1), "commitSeconds"},
      {groups(-1e-9, 1), "commitSeconds"},
      {groups(std::nan(""), 1), "commitSeconds"},
      {groups(1, 0), "commitBytes"},
      {groups(0, 1), nullptr},
      {groups(kNever, std::numeric_limits<std::uint64_t>::max()), nullptr},
  };
  Scratch dir;
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.options.commitSeconds) + " s, " +
                 std::to_string(c.options.commitBytes) + " bytes");
    if (c.key == nullptr) {
      EXPECT_NO_THROW(DataFileWriter(dir.file("ok.db"), c.options).close());
      continue;
    }
    try {
      DataFileWriter w(dir.file("bad.db"), c.options);
      ADD_FAILURE() << "accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "Configuration");
      EXPECT_NE(e.explain_self().find(c.key), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.db")));
  }
}

TEST(DataFileWriter, GroupsAreCommittedWhenFullAtBoundariesAndOnDestruction) {
  // Events of 100 bytes; groups of 300 bytes, never by time. After each step
  // another reader of the file sees the events of the committed groups (with
  // commitSeconds 0: every event written).
  struct Step {
    char const* what;
    std::function<void(std::optional<Writer>&)> act;
    std::int64_t grouped, perEvent;
  };
  std::vector<Step> const steps{
      {"event 1", [](auto& w) { w->event(1); }, 0, 1},
      {"event 2", [](auto& w) { w->event(2); }, 0, 2},
      {"event 3 fills the group", [](auto& w) { w->event(3); }, 3, 3},
      {"event 4", [](auto& w) { w->event(4); }, 3, 4},
      {"new subrun", [](auto& w) { w->w.writeSubRun(SubRunID(1, 2)); }, 4, 4},
      {"event 5 of it", [](auto& w) { w->event(5, 2); }, 4, 5},
      {"new run", [](auto& w) { w->w.writeRun(RunID(2)); }, 5, 5},
      {"event 6 of it", [](auto& w) { w->event(6, 1, 2); }, 5, 6},
      {"commit()", [](auto& w) { w->w.commit(); }, 6, 6},
      {"event 7", [](auto& w) { w->event(7, 1, 2); }, 6, 7},
      {"writer destroyed without close()", [](auto& w) { w.reset(); }, 7, 7},
  };
  for (bool perEvent : {false, true}) {
    SCOPED_TRACE(perEvent ? "commitSeconds 0" : "groups of 300 bytes");
    Scratch dir;
    std::string const path = dir.file("f.db");
    std::optional<Writer> w;
    w.emplace(path, perEvent ? groups(0, 300) : groups(kNever, 300));
    for (auto const& s : steps) {
      s.act(w);
      std::int64_t const expected = perEvent ? s.perEvent : s.grouped;
      EXPECT_EQ(committedEvents(path), expected) << "after " << s.what;
      if (w) {
        EXPECT_EQ(w->w.committedEvents(), static_cast<std::uint64_t>(expected)) << s.what;
      }
    }
  }
}

TEST(DataFileWriter, GroupIsCommittedByTimeWithoutFurtherCalls) {
  Scratch dir;
  std::string const path = dir.file("f.db");
  double const seconds = 0.3;
  Writer w(path, groups(seconds, 1 << 30));
  for (EventNumber_t group = 1; group <= 2; ++group) {
    SCOPED_TRACE("group " + std::to_string(group));
    auto const start = Clock::now();
    w.event(2 * group - 1);
    w.event(2 * group);
    std::int64_t const early = committedEvents(path);
    if (Clock::now() - start < std::chrono::duration<double>(seconds)) {
      EXPECT_EQ(early, 2 * (group - 1)) << "committed before commitSeconds";
    }
    while (committedEvents(path) < 2 * group && Clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(committedEvents(path), 2 * group);
    EXPECT_GE(Clock::now() - start, std::chrono::duration<double>(seconds));
  }
  w.w.close();
  expectEvents(path, 4, 100);
}

// Runs steps in a child process that then kills itself, as a crash would
// (a writer the steps leave alive is not closed).
void killedAfter(std::function<void()> const& steps) {
  pid_t const pid = fork();
  if (pid == 0) {
    steps();
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer did not die by the kill";
}

TEST(DataFileWriter, KilledWriterKeepsTheCommittedGroupsOnly) {
  // Five events committed, then an open group of 100 kB events: of 4 MB,
  // held in memory (its journal, never synced, is not used), or of 20 MB,
  // partly written into the file before its commit (undone from the
  // journal by the reader).
  struct Case {
    char const* what;
    unsigned openEvents;
  };
  std::vector<Case> const cases{
      {"open group in memory", 40},
      {"open group partly written to the file", 200},
  };
  std::size_t const size = 100000;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    std::string const path = dir.file("f.db");
    killedAfter([&] {
      auto& w = *new Writer(path, groups(kNever, 1 << 30), size);  // alive at the kill
      for (EventNumber_t e = 1; e <= 5; ++e) w.event(e);
      w.w.commit();
      for (EventNumber_t e = 6; e < 6 + c.openEvents; ++e) w.event(e);
    });
    EXPECT_TRUE(std::filesystem::exists(path + "-journal"));
    expectEvents(path, 5, size);
    EXPECT_EQ(integrityCheck(path), "ok");
  }
}

TEST(DataFileWriter, ReaderOfAFileBeingWrittenSeesTheCommittedGroups) {
  // An open group of 10 MB does not keep a reader out (as it would if part
  // of it were written into the file before its commit, under the file's
  // exclusive lock): the reader sees the events committed before it.
  Scratch dir;
  std::string const path = dir.file("f.db");
  std::size_t const size = 100000;
  Writer w(path, groups(kNever, 1 << 30), size);
  for (EventNumber_t e = 1; e <= 5; ++e) w.event(e);
  w.w.commit();
  for (EventNumber_t e = 6; e <= 105; ++e) w.event(e);
  expectEvents(path, 5, size);
  w.w.close();
  expectEvents(path, 105, size);
}

// A limit on the size of the files this process writes (as a full disk
// would set), with SIGXFSZ ignored so that writes past it fail with EFBIG;
// both undone at the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("setrlimit failed");
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = nullptr;
};

TEST(DataFileWriter, FailedWriteRollsBackTheOpenGroupAndStopsTheWriter) {
  // Events of 100 kB under a 1 MB limit; groups of three events, or one.
  for (bool perEvent : {false, true}) {
    SCOPED_TRACE(perEvent ? "commitSeconds 0" : "groups of three events");
    Scratch dir;
    std::string const path = dir.file("f.db");
    std::size_t const size = 100000;
    std::uint64_t committed = 0;
    EventNumber_t written = 0;
    {
      FileSizeLimit limit(1000000);
      Writer w(path, groups(perEvent ? 0 : kNever, 3 * size), size);
      try {
        while (written < 100) w.event(++written);
        ADD_FAILURE() << "no write failed";
      } catch (cet::exception const& e) {
        EXPECT_EQ(e.category(), "FileWriteError");
        EXPECT_NE(e.explain_self().find("data file '" + path + "'"), std::string::npos);
        EXPECT_NE(e.explain_self().find("file-size limit"), std::string::npos) << e.what();
      }
      committed = w.w.committedEvents();
      EXPECT_GT(committed, 0u);
      try {
        w.event(written + 1);
        ADD_FAILURE() << "a write after the failure was accepted";
      } catch (cet::exception const& e) {
        EXPECT_EQ(e.category(), "FileWriteError");
        EXPECT_NE(e.explain_self().find("earlier failure"), std::string::npos) << e.what();
      }
      EXPECT_NO_THROW(w.w.close()) << "the failure was reported already";
    }
    EXPECT_EQ(committed, perEvent ? written - 1 : (written - 1) / 3 * 3);
    expectEvents(path, committed, size);
    EXPECT_EQ(integrityCheck(path), "ok");
  }
}

TEST(DataFileWriter, FailedCommitOfTheCommitThreadIsReportedByClose) {
  // Three events of 100 kB (held in memory) whose commit, by time, does not
  // fit under a 200 kB limit.
  Scratch dir;
  std::string const path = dir.file("f.db");
  {
    FileSizeLimit limit(200000);
    Writer w(path, groups(0.05, 1 << 30), 100000);
    for (EventNumber_t e = 1; e <= 3; ++e) w.event(e);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    try {
      w.w.close();
      ADD_FAILURE() << "close() did not report the failed commit";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "FileWriteError");
      EXPECT_NE(e.explain_self().find("data file '" + path + "'"), std::string::npos) << e.what();
    }
  }
  expectEvents(path, 0, 100000);
}

TEST(DataFileWriter, FileIsAtMostFivePercentLargerThanItsProducts) {
  // Digitizer-sized products of 20 to 100 kB with two small ones per event.
  Scratch dir;
  std::string const path = dir.file("f.db");
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> large(20000, 100000), small(50, 1500);
  double payload = 0;
  {
    DataFileWriter w(path);
    w.writeProcessHistory({"W"});
    std::vector<std::int64_t> const ids{w.addProduct(kA), w.addProduct({"T", "m", "B", "W"}),
                                        w.addProduct({"T", "m", "C", "W"})};
    w.writeRun(RunID(1));
    w.writeSubRun(SubRunID(1, 1));
    for (EventNumber_t e = 1; e <= 200; ++e) {
      std::vector<DataFileWriter::StoredProduct> ps;
      for (std::int64_t id : ids) {
        ps.push_back({id, bytesFor(e, id == ids[0] ? large(rng) : small(rng))});
        payload += ps.back().bytes.size();
      }
      w.writeEvent(EventID(1, 1, e), ps);
    }
    w.close();
  }
  EXPECT_LE(std::filesystem::file_size(path) / payload, 1.05);
}

TEST(DataFileWriter, FilesOfLargePagesStillRead) {
  // Files written before the pages became 8 KiB had 64 KiB pages: the same
  // events, rewritten with those, read back alike.
  Scratch dir;
  std::string const path = dir.file("f.db");
  {
    Writer w(path, Options{}, 70000);
    for (EventNumber_t e = 1; e <= 6; ++e) w.event(e);
    w.w.close();
  }
  {
    sqlite::Database db(path, sqlite::Database::Mode::Write, "FileWriteError");
    db.exec("PRAGMA page_size = 65536; VACUUM", "rewriting with 64 KiB pages");
    sqlite::Statement s(db, "PRAGMA page_size", "reading the page size");
    ASSERT_TRUE(s.step());
    ASSERT_EQ(s.integer(0, "page size"), 65536);
  }
  expectEvents(path, 6, 70000);
}

}  // namespace
}  // namespace art
