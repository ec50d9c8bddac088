// DataFileReader stepping through a file index of many blocks: the rows come
// in the order written, as index() gives them, and rows damaged after the
// file was opened, or an event indexed twice, are refused. File records:
// written once per name, read back checked, absent from files written
// before them.
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Framework/IO/Root/DataFileWriter.h"

#include "DataFileJob_test.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace art {
namespace {

using datafiletest::Scratch;

// Its process "W" must be in the history written below, or the writer refuses events that hold
// this product.
ProductDescription const kA{"std::vector<artdaq::Fragment>", "daq", "V1720", "W"};

// Runs 1-3, subruns 1-2 each, 150 events per subrun (900 events, 909 index
// rows: several blocks). Returns the rows as "R S E" in the order written.
std::vector<std::string> writeLongFile(std::string const& path) {
  DataFileWriter w(path);
  w.writeProcessHistory({"W"});
  std::int64_t const a = w.addProduct(kA);
  std::vector<std::string> rows;
  std::string const X = "4294967295";
  // Not reset per subrun: the numbers run from 1 to 900 over the whole file, so a condition such
  // as event = 500 picks out a single index row.
  EventNumber_t event = 0;
  for (RunNumber_t r = 1; r <= 3; ++r) {
    w.writeRun(RunID(r));
    rows.push_back(std::to_string(r) + " " + X + " " + X);
    for (SubRunNumber_t s = 1; s <= 2; ++s) {
      w.writeSubRun(SubRunID(r, s));
      rows.push_back(std::to_string(r) + " " + std::to_string(s) + " " + X);
      for (int i = 0; i < 150; ++i) {
        w.writeEvent(EventID(r, s, ++event), {{a, {1, 2, 3}}});
        rows.push_back(std::to_string(r) + " " + std::to_string(s) + " " + std::to_string(event));
      }
    }
  }
  // Commits what is still in the open group, so a reader opened next sees all 909 rows (3 runs, 6
  // subruns, 900 events).
  w.close();
  return rows;
}

std::string rowOf(DataFileReader::IndexEntry const& e) {
  return std::to_string(e.id.run()) + " " + std::to_string(e.id.subRun()) + " " +
         std::to_string(e.id.event());
}

// Changes the file through a plain SQLite connection, past the writer and its checksums. A failed
// ASSERT leaves only this function, not the test that called it.
void tamper(std::string const& path, std::string const& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // EXPECT and not ASSERT, so the connection is closed even when the statement fails.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

TEST(DataFileReader, StepsThroughTheIndexInTheOrderWritten) {
  Scratch dir;
  std::string const path = dir.file("long.db");
  std::vector<std::string> const expected = writeLongFile(path);
  // 909 rows against 768, so the walk crosses several block borders and ends on a partly filled
  // block.
  ASSERT_GT(expected.size(), 3 * DataFileReader::kIndexBlock);
  DataFileReader r(path);
  EXPECT_EQ(r.eventCount(), 900u);
  std::vector<std::string> stepped;
  DataFileReader::IndexEntry e;
  while (r.nextIndexEntry(e)) {
    stepped.push_back(rowOf(e));
    if (e.type == DataFileReader::EntryType::Event) {
      // Products are read in the middle of the walk on purpose: the lookups must not disturb its
      // position.
      EXPECT_EQ(r.readProduct(e.entry, r.productsOf(e.entry).at(0)),
                (std::vector<unsigned char>{1, 2, 3}));
    }
  }
  EXPECT_EQ(stepped, expected);
  EXPECT_FALSE(r.nextIndexEntry(e));
  std::vector<std::string> whole;
  // The walk is already used up here, so this also shows that index() starts from the first row by
  // itself.
  for (auto const& x : r.index()) whole.push_back(rowOf(x));
  EXPECT_EQ(whole, expected);
}

TEST(DataFileReader, RefusesAnEventIndexedTwice) {
  Scratch dir;
  std::string const path = dir.file("twice.db");
  writeLongFile(path);
  // The copy keeps its entry and lands behind event 900, so it breaks the growing order of entries
  // before the event counts are compared.
  tamper(path, "INSERT INTO FileIndex SELECT * FROM FileIndex WHERE event = 500");
  try {
    DataFileReader r(path);
    // Records the failure without throwing, so it is not mistaken for the expected exception.
    ADD_FAILURE() << "opened";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "FileReadError");
    EXPECT_NE(e.explain_self().find("lists an event already indexed"), std::string::npos)
        << e.what();
  }
}

TEST(DataFileReader, RefusesRowsDamagedAfterItOpenedTheFile) {
  Scratch dir;
  std::string const path = dir.file("changed.db");
  writeLongFile(path);
  DataFileReader r(path);
  DataFileReader::IndexEntry e;
  // Loads only the first 256 rows. The row of event 800 is the 809th, in the fourth block, so it
  // is still unread when it is changed.
  ASSERT_TRUE(r.nextIndexEntry(e));
  // 99999 is larger than the entries before it and passes the order check; it is refused because
  // Events has no such entry.
  tamper(path, "UPDATE FileIndex SET entry = 99999 WHERE event = 800");
  try {
    while (r.nextIndexEntry(e)) {
    }
    ADD_FAILURE() << "read to the end";
  } catch (cet::exception const& x) {
    EXPECT_EQ(x.category(), "FileReadError");
    EXPECT_NE(x.explain_self().find(path), std::string::npos) << x.what();
  }
}

TEST(DataFileReader, FileRecordsAreKeptOncePerNameAndChecked) {
  Scratch dir;
  std::string const path = dir.file("records.db");
  std::vector<unsigned char> const big(100000, 7);
  {
    // With commitSeconds 0 each writing call is committed as its own group.
    DataFileWriter w(path, DataFileWriter::Options{0.0, 1});
    w.writeRecord("table/b", {1, 2, 3});
    w.writeRecord("table/a", big);
    w.writeRecord("table/b", {9});  // the first bytes of a name stay
    // Refused before anything is written, so the writer remains usable for the calls that follow.
    EXPECT_THROW(w.writeRecord("", {1}), cet::exception);
    w.writeProcessHistory({"W"});
    w.close();
  }
  {
    DataFileReader r(path);
    // Sorted by name, although "table/b" was written first.
    EXPECT_EQ(r.recordNames(), (std::vector<std::string>{"table/a", "table/b"}));
    EXPECT_EQ(r.record("table/a"), big);
    EXPECT_EQ(r.record("table/b"), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(r.record("table/c"), std::nullopt);
  }
  // The length stays 3 and the stored checksum is untouched, so only the checksum comparison can
  // notice the change.
  tamper(path, "UPDATE FileRecords SET data = x'010204' WHERE name = 'table/b'");
  try {
    // Opening succeeds, as the constructor does not look at the records; the error comes from
    // record().
    DataFileReader(path).record("table/b");
    ADD_FAILURE() << "damaged record read";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "FileReadError");
    EXPECT_NE(std::string(e.what()).find("table/b"), std::string::npos) << e.what();
  }
  // A file written before records were kept has no such table.
  tamper(path, "DROP TABLE FileRecords");
  // A new reader is needed, since each one remembers whether the table exists.
  DataFileReader old(path);
  EXPECT_TRUE(old.recordNames().empty());
  EXPECT_EQ(old.record("table/a"), std::nullopt);
}

}  // namespace
}  // namespace art
