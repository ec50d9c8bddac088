// DataFileWriter and DataFileReader on real files: what is written reads
// back, products are read only on request, and foreign, damaged or tampered
// files are refused with errors naming the file.
#include "art/Framework/IO/Root/Checksum.h"
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Framework/IO/Root/DataFileWriter.h"

#include "DataFileJob_test.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace art {
namespace {

using datafiletest::Scratch;
using Bytes = std::vector<unsigned char>;

// Both products belong to process W, so a file can list them only if W is in its process history.
// The kill tests and the unlisted-process test depend on that.
ProductDescription const kA{"std::vector<artdaq::Fragment>", "daq", "V1720", "W"};
ProductDescription const kB{"tarn::CompressedV172x", "huff", "V1720", "W"};

// Payloads differ in length by product (100 bytes for 0, 107 for 1) and in content by event: event
// 1, product 0 starts at 31, while event 9, product 1 starts at 280, cut to 24. A blob returned
// for the wrong event or product therefore fails the comparison.
Bytes bytesFor(EventNumber_t e, int product) {
  Bytes b(100 + product * 7);
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<unsigned char>(e * 31 + i + product);
  return b;
}

// Run 1 (subrun 1: events 1-3), run 2 (subrun 5: event 9); events hold
// both products except event 2, which holds A only.
void writeSample(std::string const& path) {
  DataFileWriter w(path);
  w.writeProcessHistory({"R", "W"});
  // A is declared before B, and the tests rely on that order: products()[0] is A, and productsOf
  // gives A's id ahead of B's.
  std::int64_t const a = w.addProduct(kA), b = w.addProduct(kB);
  auto event = [&](RunNumber_t r, SubRunNumber_t s, EventNumber_t e) {
    std::vector<DataFileWriter::StoredProduct> ps{{a, bytesFor(e, 0)}};
    if (e != 2) ps.push_back({b, bytesFor(e, 1)});
    w.writeEvent(EventID(r, s, e), ps);
  };
  w.writeRun(RunID(1));
  w.writeSubRun(SubRunID(1, 1));
  for (EventNumber_t e = 1; e <= 3; ++e) event(1, 1, e);
  w.writeRun(RunID(2));
  w.writeSubRun(SubRunID(2, 5));
  w.writeRun(RunID(2));  // a second time: ignored
  event(2, 5, 9);
  EXPECT_EQ(w.events(), 4u);
  w.close();
}

// Runs sql on the file as a plain SQLite database.
void tamper(std::string const& path, std::string const& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  int const rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

// The page size of an SQLite file, from its header (1 stands for 65536).
std::size_t pageSize(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[18] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // The two header bytes are big-endian: 0x10 and 0x00 give 16 * 256 + 0 = 4096.
  std::size_t const size = std::size_t{h[16]} << 8 | h[17];
  return size == 1 ? 65536 : size;
}

// Opens the file and reads every product of every event.
void readAll(std::string const& path) {
  DataFileReader r(path);
  for (auto const& e : r.index())
    if (e.type == DataFileReader::EntryType::Event)
      for (std::int64_t id : r.productsOf(e.entry)) r.readProduct(e.entry, id);
}

// Expects readAll to fail with a cet::exception of the category naming the file.
void expectRefused(std::string const& path, std::string const& category, std::string const& why) {
  // ADD_FAILURE records the failure without throwing, so an accepted file does not land in the
  // catch. An exception of another type escapes and fails the test.
  try {
    readAll(path);
    ADD_FAILURE() << why << ": accepted";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), category) << why << ": " << e.what();
    EXPECT_NE(e.explain_self().find(path), std::string::npos) << why << ": " << e.what();
  }
}

TEST(DataFile, WhatIsWrittenReadsBackInOrder) {
  Scratch dir;
  std::string const path = dir.file("f.db");
  writeSample(path);
  DataFileReader r(path);
  EXPECT_EQ(r.processHistory(), (std::vector<std::string>{"R", "W"}));
  ASSERT_EQ(r.products().size(), 2u);
  EXPECT_EQ(r.products()[0].description, kA);
  EXPECT_EQ(r.products()[1].description, kB);
  using T = DataFileReader::EntryType;
  // A run entry has no subrun or event number and a subrun entry no event number; kInvalidNumber,
  // stored as 4294967295 in the FileIndex table, fills those places.
  std::uint32_t const X = kInvalidNumber;
  std::vector<std::pair<T, EventID>> const expected{
      {T::Run, EventID(1, X, X)},    {T::SubRun, EventID(1, 1, X)}, {T::Event, EventID(1, 1, 1)},
      {T::Event, EventID(1, 1, 2)},  {T::Event, EventID(1, 1, 3)},  {T::Run, EventID(2, X, X)},
      {T::SubRun, EventID(2, 5, X)}, {T::Event, EventID(2, 5, 9)}};
  ASSERT_EQ(r.index().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.index()[i].type, expected[i].first) << i;
    EXPECT_EQ(r.index()[i].id, expected[i].second) << i;
  }
  EXPECT_EQ(r.eventCount(), 4u);
  FileIndex fi = r.fileIndex();
  ASSERT_EQ(fi.size(), expected.size());
  // Sorting by number puts run and subrun entries behind their events, because the missing numbers
  // are the largest 32-bit value. So event 1 leads although run 1 was written first.
  fi.sortBy_Run_SubRun_Event();
  EXPECT_EQ(fi.begin()->eventID_, EventID(1, 1, 1));
  EXPECT_EQ(fi.begin()->getEntryType(), FileIndex::kEvent);
  for (auto const& e : r.index()) {
    if (e.type != T::Event) continue;
    auto const ids = r.productsOf(e.entry);
    ASSERT_EQ(ids.size(), e.id.event() == 2 ? 1u : 2u);
    // k is also the product number bytesFor expects, because the ids come A first, and event 2,
    // with its single id, lacks B and not A.
    for (std::size_t k = 0; k < ids.size(); ++k)
      EXPECT_EQ(r.readProduct(e.entry, ids[k]), bytesFor(e.id.event(), static_cast<int>(k)));
  }
  // Two products each for events 1, 3 and 9 and one for event 2: 2 + 1 + 2 + 2 = 7 reads.
  EXPECT_EQ(r.productReads(), 7u);
}

TEST(DataFile, ProductsAreReadOnlyWhenAskedFor) {
  Scratch dir;
  std::string const path = dir.file("f.db");
  writeSample(path);
  DataFileReader r(path);
  // Entries 0 and 1 are run 1 and its subrun, so entry 2 is event 1, which holds both products.
  std::int64_t const first = r.index()[2].entry;
  auto const ids = r.productsOf(first);
  EXPECT_EQ(r.productReads(), 0u);
  r.readProduct(first, ids[1]);
  EXPECT_EQ(r.productReads(), 1u);
}

TEST(DataFile, FileIndexTableListsRunsSubrunsAndEvents) {
  // What a reader of the index alone (an event-range report) sees.
  Scratch dir;
  std::string const path = dir.file("f.db");
  writeSample(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT run, subrun, event FROM FileIndex ORDER BY rowid", -1,
                               &s, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(s) == SQLITE_ROW)
    rows.push_back(std::to_string(sqlite3_column_int64(s, 0)) + " " +
                   std::to_string(sqlite3_column_int64(s, 1)) + " " +
                   std::to_string(sqlite3_column_int64(s, 2)));
  // The statement has to go first: sqlite3_close returns SQLITE_BUSY and keeps the connection open
  // while one is unfinalized.
  sqlite3_finalize(s);
  sqlite3_close(db);
  std::vector<std::string> const expected{
      "1 4294967295 4294967295", "1 1 4294967295", "1 1 1", "1 1 2", "1 1 3",
      "2 4294967295 4294967295", "2 5 4294967295", "2 5 9"};
  EXPECT_EQ(rows, expected);
}

TEST(DataFile, ForeignAndMissingFilesAreRefused) {
  Scratch dir;
  std::string const sqliteFile = dir.file("other.db");
  tamper(sqliteFile, "CREATE TABLE t(x)");
  std::string const newer = dir.file("newer.db");
  writeSample(newer);
  // The rest of this file is a good sample, so the refusal can come only from the version number.
  tamper(newer, "PRAGMA user_version = 2");
  struct Case {
    std::string path, why;
  };
  std::vector<Case> const cases{
      {dir.file("missing.db"), "missing file"},
      {dir.dir(), "a directory"},
      {dir.write("empty.db", ""), "empty file"},
      {dir.write("text.db", "run 1 subrun 1 event 1\n"), "text file"},
      {sqliteFile, "another application's SQLite database"},
      {newer, "a newer format version"},
  };
  for (auto const& c : cases) expectRefused(c.path, "FileOpenError", c.why);
}

TEST(DataFile, TamperedRowsAreRefused) {
  struct Case {
    char const* why;
    char const* sql;
  };
  // The cases that rebuild a table, with bare column names or CREATE TABLE AS, shed the
  // constraints of the original, so that SQLite itself takes the bad value and the reader is the
  // one that must refuse it.
  std::vector<Case> const cases{
      {"text run number",
       "DROP TABLE FileIndex; CREATE TABLE FileIndex(run, subrun, event, entry);"
       "INSERT INTO FileIndex VALUES('one', 1, 1, 1)"},
      {"event number beyond 32 bits", "UPDATE Events SET event = 5000000000 WHERE entry = 1"},
      {"index row of a missing event", "UPDATE FileIndex SET entry = 99 WHERE event = 3"},
      {"event missing from the index", "INSERT INTO Events(run, subrun, event) VALUES(1, 1, 77)"},
      {"run row with an event number", "UPDATE FileIndex SET event = 5 WHERE subrun = 4294967295"},
      {"product of an unknown process", "UPDATE Products SET process_name = 'X' WHERE id = 2"},
      {"empty module label", "UPDATE Products SET module_label = '' WHERE id = 1"},
      {"process name with a space",
       "UPDATE ProcessHistory SET process_name = 'W X' WHERE position = 1"},
      {"gap in the process history", "UPDATE ProcessHistory SET position = 5 WHERE position = 1"},
      {"missing product list", "DROP TABLE Products"},
      {"event holding an unlisted product",
       "UPDATE EventProducts SET product_id = 9 WHERE rowid = 1"},
      {"product bytes changed", "UPDATE EventProducts SET data = X'00' WHERE rowid = 2"},
      {"checksum out of range", "UPDATE EventProducts SET checksum = -1 WHERE rowid = 1"},
      {"product bytes as text",
       "CREATE TABLE P AS SELECT * FROM EventProducts; DROP TABLE EventProducts;"
       "ALTER TABLE P RENAME TO EventProducts; UPDATE EventProducts SET data = 'abc'"},
  };
  Scratch dir;
  writeSample(dir.file("good.db"));
  for (auto const& c : cases) {
    // The reason also names the file, so it must be unique among the cases and free of slashes;
    // copy_file throws if the target exists. A fresh copy keeps one case's damage out of the next.
    std::string const path = dir.file(std::string(c.why) + ".db");
    std::filesystem::copy_file(dir.file("good.db"), path);
    tamper(path, c.sql);
    expectRefused(path, "FileReadError", c.why);
  }
}

TEST(DataFile, DamagedBytesAreReportedNotReadBack) {
  Scratch dir;
  std::string const good = dir.file("good.db");
  writeSample(good);
  auto const size = std::filesystem::file_size(good);
  struct Case {
    char const* why;
    std::function<void(std::string const&)> damage;
  };
  // The lambdas hold size by reference, so they must run before this test returns. 100 bytes is
  // the length of the SQLite header: the second case leaves it whole and cuts off the rest of page
  // one.
  std::vector<Case> const cases{
      {"cut in half", [&](std::string const& p) { std::filesystem::resize_file(p, size / 2); }},
      {"cut to the header", [&](std::string const& p) { std::filesystem::resize_file(p, 100); }},
      {"second page overwritten",
       [&](std::string const& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // With 4096-byte pages the 300 bytes land at offsets 4106 to 4405, inside page two, and
         // the header on page one stays intact.
         f.seekp(static_cast<std::streamoff>(pageSize(p)) + 10);
         f << std::string(300, '\x5a');
       }},
  };
  for (auto const& c : cases) {
    std::string const path = dir.file(std::string(c.why) + ".db");
    std::filesystem::copy_file(good, path);
    c.damage(path);
    EXPECT_THROW(readAll(path), cet::exception) << c.why;
  }
}

TEST(DataFile, CommitCutShortByAKillIsUndoneOnOpening) {
  Scratch dir;
  std::string const path = dir.file("f.db");
  writeSample(path);
  pid_t const pid = fork();
  if (pid == 0) {
    // A writer whose changes outgrow its cache writes them into the file
    // before committing; it dies there, leaving the journal to undo them.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Seven stored products of 400000 bytes come to 2.8 MB, far more than ten cached pages can
    // hold, so SQLite has to spill into the file. There is no COMMIT, which leaves the transaction
    // open at the kill.
    sqlite3_exec(db,
                 "PRAGMA cache_size = 10; BEGIN;"
                 "UPDATE EventProducts SET data = zeroblob(400000); DELETE FROM Events",
                 nullptr, nullptr, nullptr);
    // SIGKILL cannot be caught, so no destructor, exit handler or sqlite3_close gets to roll the
    // transaction back. _exit covers a failed kill and keeps the child out of the rest of the
    // test.
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Guards the premise: without a leftover journal the checks below would prove nothing about
  // recovery.
  ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
  DataFileReader r(path);
  EXPECT_EQ(r.eventCount(), 4u);
  std::int64_t const first = r.index()[2].entry;
  // The original 100 bytes of event 1's product A are back in place of the zeros, just as the four
  // deleted events count again.
  EXPECT_EQ(r.readProduct(first, r.productsOf(first)[0]), bytesFor(1, 0));
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST(DataFile, WriterKilledAtAnyStepLeavesAFileThatOpens) {
  // The output module declares its products before the first run brings the
  // process history; a writer killed in between, or while making the file,
  // must not leave a file the reader refuses. products: those in the file
  // when every call commits (commitSeconds 0); with commit groups the open
  // group, and so every product, is lost.
  using Options = DataFileWriter::Options;
  struct Case {
    char const* what;
    std::function<void(std::string const&, Options)> steps;
    std::size_t products;
  };
  std::vector<Case> const cases{
      {"products declared, no history yet",
       [](std::string const& p, Options o) {
         // Allocated and not deleted, so no writer destructor runs between the last step and the
         // kill.
         auto& w = *new DataFileWriter(p, o);  // alive at the kill
         w.addProduct(kA);
         w.addProduct(kB);
       },
       0},
      {"history of another process written",
       [](std::string const& p, Options o) {
         auto& w = *new DataFileWriter(p, o);  // alive at the kill
         w.addProduct(kA);
         // kA belongs to process W, which this history lacks, so the file must not list it: 0
         // products.
         w.writeProcessHistory({"V"});
       },
       0},
      {"history written",
       [](std::string const& p, Options o) {
         auto& w = *new DataFileWriter(p, o);  // alive at the kill
         w.addProduct(kA);
         w.writeProcessHistory({"V", "W"});
         // With W in the history both products are listed: kA, declared before it, and kB,
         // declared after.
         w.addProduct(kB);
       },
       2},
  };
  for (double seconds : {0.0, 1.0}) {
    Options options;
    options.commitSeconds = seconds;
    for (auto const& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", commitSeconds " + std::to_string(seconds));
      Scratch dir;
      std::string const path = dir.file("f.db");
      pid_t const pid = fork();
      if (pid == 0) {
        c.steps(path, options);
        kill(getpid(), SIGKILL);
        _exit(1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      // A refusal becomes a test failure carrying the reader's message, and the loop goes on to
      // the remaining cases.
      try {
        DataFileReader r(path);
        EXPECT_EQ(r.products().size(), seconds == 0 ? c.products : 0u);
        EXPECT_EQ(r.eventCount(), 0u);
      } catch (cet::exception const& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
}

TEST(DataFile, EventWithAProductOfAnUnlistedProcessIsRefused) {
  Scratch dir;
  DataFileWriter w(dir.file("f.db"));
  std::int64_t const a = w.addProduct(kA);
  w.writeProcessHistory({"V"});
  // Declaring kA was accepted while no history was known; the mismatch with V surfaces when an
  // event tries to store the product.
  EXPECT_THROW(w.writeEvent(EventID(1, 1, 1), {{a, bytesFor(1, 0)}}), cet::exception);
  w.close();
  // The refused event leaves no trace, and the file still closes into one the reader accepts.
  EXPECT_EQ(DataFileReader(dir.file("f.db")).eventCount(), 0u);
}

TEST(DataFile, WriterRemovesAFileLeftHalfMade) {
  Scratch dir;
  std::string const path = dir.file("f.db");
  // Neither leftover is a database or a journal, so the writer must discard them and start afresh.
  dir.write("f.db.part", "tables never finished");
  dir.write("f.db.part-journal", "journal of it");
  DataFileWriter w(path);
  w.close();
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_FALSE(std::filesystem::exists(path + ".part-journal"));
  EXPECT_EQ(DataFileReader(path).eventCount(), 0u);
}

TEST(DataFile, WriterReplacesAnOldFileAndItsJournal) {
  Scratch dir;
  std::string const path = dir.file("f.db");
  // A journal of another database left at the name would be rolled back into
  // the new file if it were kept.
  writeSample(dir.file("old.db"));
  dir.write("f.db", "old contents");
  std::filesystem::copy_file(dir.file("old.db"), path + "-journal");
  {
    DataFileWriter w(path);
    w.writeProcessHistory({"N"});
    w.writeRun(RunID(4));
    w.close();
  }
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  DataFileReader r(path);
  EXPECT_EQ(r.processHistory(), std::vector<std::string>{"N"});
  // One entry, run 4: none of the old sample's eight entries came in through the journal.
  ASSERT_EQ(r.index().size(), 1u);
  EXPECT_EQ(r.index()[0].id.run(), 4u);
}

TEST(DataFile, UncreatableFileIsAnErrorNamingIt) {
  Scratch dir;
  std::string const path = dir.file("no-such-dir/f.db");
  try {
    DataFileWriter w(path);
    ADD_FAILURE() << "created";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "FileOpenError");
    EXPECT_NE(e.explain_self().find(path), std::string::npos) << e.what();
  }
}

// An output name that is a device or a pipe (say /dev/null) is refused, not
// deleted and replaced by a data file.
TEST(DataFile, WriterRefusesToReplaceWhatIsNotAFile) {
  Scratch dir;
  std::string const path = dir.file("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  try {
    DataFileWriter w(path);
    ADD_FAILURE() << "created";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "FileOpenError");
    // The text is checked too, since a path that cannot be created gives the same category.
    EXPECT_NE(e.explain_self().find("is not a regular file"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_fifo(path));
}

TEST(DataFile, Crc32MatchesTheStandardValues) {
  EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
  // Empty input gives 0, and the null pointer must not be read.
  EXPECT_EQ(crc32(nullptr, 0), 0u);
  std::string const xs(1000, 'x');
  EXPECT_EQ(crc32(xs.data(), xs.size()), 0x3B41C9E6u);
  std::string mixed;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) mixed.push_back(static_cast<char>(i));
  mixed += "abc";  // not a multiple of eight bytes
  // 3 * 256 + 3 = 771 bytes, or 96 groups of eight with three left over, so the handling of the
  // tail counts in the result.
  EXPECT_EQ(crc32(mixed.data(), mixed.size()), 0x9D3A9924u);
}

TEST(DataFile, Crc32FoldedAgreesWithTheTableLoop) {
  // The folding loop (on processors that have it) takes over from 256
  // bytes: every length around its strides, at every alignment, and a
  // large buffer agree with the table-driven loop.
  std::vector<unsigned char> bytes(1 << 20);
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed seed gives the same bytes on each run. The top
  // byte is taken because the low bits repeat with short periods.
  for (auto& b : bytes) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
  // Sixteen offsets by 1101 sizes make 17616 comparisons; the furthest ends at byte 15 + 1100 =
  // 1115, well inside the buffer. ASSERT stops at the first mismatch and prints its size and
  // offset.
  for (std::size_t offset = 0; offset < 16; ++offset)
    for (std::size_t size = 0; size <= 1100; ++size)
      ASSERT_EQ(crc32(bytes.data() + offset, size), crc32Table(bytes.data() + offset, size))
          << size << " bytes at offset " << offset;
  EXPECT_EQ(crc32(bytes.data(), bytes.size()), crc32Table(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace art
