/*
 * Turns an SQLite database into checked run, subrun, event and product data. The constructor does
 * the checks in a fixed order: plain file tests, the format marks, the process history, the
 * products that refer to it, then a full pass over the index. Later calls look rows up through
 * statements prepared once and reset after use, so each can be bound again. Index rows pass
 * through readIndexBlock and checkedEntry both on opening and on later walks, each walk with its
 * own IndexScan. Files of another kind raise "FileOpenError" through notDataFile, and bad content
 * goes through damaged().
 */
#include "art/Framework/IO/Root/DataFileReader.h"

#include "art/Framework/IO/Root/Checksum.h"
#include "art/Framework/IO/Root/DataFileFormat.h"
#include "art/Framework/IO/Root/SQLite.h"

#include "cetlib/exception.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace art {
namespace {

constexpr std::int64_t kMaxNumber = kInvalidNumber;  // the marker itself included
constexpr char kSQLiteMagic[] = "SQLite format 3";   // 16 bytes with its NUL

[[noreturn]] void notDataFile(std::string const& path, std::string const& why) {
  throw cet::exception("FileOpenError") << "data file '" << path << "' " << why;
}

// Checks, before handing the file to SQLite, that it exists, is a regular
// file and starts like an SQLite database, so that those cases get plain
// messages.
void checkFile(std::string const& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes the next test.
  if (::stat(path.c_str(), &st) != 0)
    notDataFile(path, std::string("cannot be opened: ") + std::strerror(errno));
  // Tested before the stream is opened, because opening a named pipe for reading would block until
  // a writer appears.
  if (!S_ISREG(st.st_mode)) notDataFile(path, "is not a regular file");
  // SQLite itself takes a zero-length file for a valid database without tables, so it would not
  // complain here.
  if (st.st_size == 0) notDataFile(path, "is empty: not a data file");
  char head[sizeof kSQLiteMagic] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) notDataFile(path, "cannot be opened for reading");
  in.read(head, sizeof head);
  // A file shorter than 16 bytes fails on the count; head is zero-filled, so the comparison reads
  // defined bytes in any case.
  if (in.gcount() != static_cast<std::streamsize>(sizeof head) ||
      std::memcmp(head, kSQLiteMagic, sizeof head) != 0)
    notDataFile(path, "is not a data file (it is not an SQLite database)");
}

bool isWord(std::string const& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    // The cast matters: passing a negative char to isalnum is undefined, and bytes above 127 are
    // negative where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
}

std::int64_t pragma(sqlite::Database& db, char const* name) {
  sqlite::Statement s(db, (std::string("PRAGMA ") + name).c_str(),
                      std::string("reading the file's ") + name);
  if (!s.step()) db.fail(std::string("the file has no ") + name);
  return s.integer(0, name);
}

}  // namespace

// The order of the steps is a dependency chain: checkMark comes before any table is read,
// readProducts looks its processes up in history_, and checkIndex runs on the statements made by
// prepareIndexStatements. Use path_ here, as path has been moved from.
DataFileReader::DataFileReader(std::string path) : path_(std::move(path)) {
  checkFile(path_);
  db_ = std::make_unique<sqlite::Database>(path_, sqlite::Database::Mode::Read, "FileReadError");
  db_->exec("PRAGMA cache_size = " + std::to_string(kCachePages), "opening it");
  checkMark();
  readHistory();
  readProducts();
  prepareIndexStatements();
  checkIndex();
  productsOf_ = std::make_unique<sqlite::Statement>(
      *db_, "SELECT product_id FROM EventProducts WHERE event_entry = ? ORDER BY product_id",
      "listing the products of an event");
  readProduct_ = std::make_unique<sqlite::Statement>(
      *db_, "SELECT checksum, data FROM EventProducts WHERE event_entry = ? AND product_id = ?",
      "reading a product");
}

// Defined here because the header only declares Database and Statement, and unique_ptr needs the
// full types to delete them. The statements are declared after db_, so they are destroyed before
// the connection they belong to.
DataFileReader::~DataFileReader() = default;

// Reports through the connection, which was opened with the category "FileReadError"; so it can be
// used only once db_ is set.
void DataFileReader::damaged(std::string const& what) const {
  db_->fail("damaged: " + what);
}

void DataFileReader::checkMark() {
  // The kind is tested before the version, since user_version means nothing in a database of
  // another application.
  std::int64_t const id = pragma(*db_, "application_id");
  if (id != datafile::kApplicationId)
    notDataFile(path_, "is not a data file (an SQLite database of another kind, application_id " +
                           std::to_string(id) + ")");
  std::int64_t const version = pragma(*db_, "user_version");
  if (version != datafile::kFormatVersion)
    notDataFile(path_, "has data-file format version " + std::to_string(version) +
                           "; this program reads version " +
                           std::to_string(datafile::kFormatVersion));
}

void DataFileReader::readHistory() {
  sqlite::Statement s(*db_, "SELECT position, process_name FROM ProcessHistory ORDER BY position",
                      "reading the process history");
  while (s.step()) {
    std::int64_t const pos = s.integer(0, "process position");
    std::string name = s.text(1, "process name", datafile::kMaxNameBytes);
    // Positions must run 0, 1, 2 and so on without a gap. With rows at 0 and 2, the second row
    // meets a history of size 1 and is refused.
    if (pos != static_cast<std::int64_t>(history_.size()))
      damaged("process history position " + std::to_string(pos) + " where " +
              std::to_string(history_.size()) + " was expected");
    if (!isWord(name) || std::find(history_.begin(), history_.end(), name) != history_.end())
      damaged("process name '" + name + "' is not a word of letters and digits, or repeats");
    history_.push_back(std::move(name));
  }
}

// Fills products_ in id order and productPos_ beside it. Needs history_ complete, as every product
// must name a process listed there.
void DataFileReader::readProducts() {
  sqlite::Statement s(*db_,
                      "SELECT id, type_name, module_label, instance, process_name FROM Products "
                      "ORDER BY id",
                      "reading the product list");
  std::set<ProductDescription> seen;
  while (s.step()) {
    std::int64_t const id = s.integer(0, "product id");
    ProductDescription d{s.text(1, "type name", datafile::kMaxTypeNameBytes),
                         s.text(2, "module label", datafile::kMaxNameBytes),
                         s.text(3, "instance name", datafile::kMaxNameBytes),
                         s.text(4, "process name", datafile::kMaxNameBytes)};
    // An empty instance name is allowed; an empty type or label is not. The ':' test covers label
    // and instance but not the type name, where "std::vector" is legitimate.
    if (d.typeName.empty() || d.moduleLabel.empty() || d.instance.find(':') != std::string::npos ||
        d.moduleLabel.find(':') != std::string::npos)
      damaged("product " + std::to_string(id) + " has an empty type or label, or a ':' in them");
    if (std::find(history_.begin(), history_.end(), d.processName) == history_.end())
      damaged("product " + d.displayName() + " names a process not in the process history");
    // The set compares whole descriptions, so the same product under two ids is caught. It takes a
    // copy, as d is moved into products_ below.
    if (!seen.insert(d).second) damaged("product " + d.displayName() + " is listed twice");
    // Taken before the push_back, so the size is the position the product is about to get. A
    // position stays right when the vector grows, where a pointer would not.
    productPos_[id] = products_.size();
    products_.push_back(Product{id, std::move(d)});
  }
}

void DataFileReader::prepareIndexStatements() {
  // Each block starts at a rowid instead of an OFFSET, so SQLite seeks straight to it and late
  // blocks cost no more than early ones, even with gaps in the rowids.
  indexBlock_ = std::make_unique<sqlite::Statement>(
      *db_,
      "SELECT rowid, run, subrun, event, entry FROM FileIndex WHERE rowid >= ? ORDER BY rowid "
      "LIMIT ?",
      "reading the file index");
  runAt_ = std::make_unique<sqlite::Statement>(*db_, "SELECT run FROM Runs WHERE entry = ?",
                                               "reading the runs");
  subRunAt_ = std::make_unique<sqlite::Statement>(
      *db_, "SELECT run, subrun FROM SubRuns WHERE entry = ?", "reading the subruns");
  eventAt_ = std::make_unique<sqlite::Statement>(
      *db_, "SELECT run, subrun, event FROM Events WHERE entry = ?", "reading the events");
}

// Walks the index once with a local scan, leaving scan_ at the first row for nextIndexEntry. The
// blocks are dropped; only the checks and the event count matter.
void DataFileReader::checkIndex() {
  IndexScan scan;
  std::vector<IndexEntry> block;
  while (readIndexBlock(scan, block)) {
  }
  sqlite::Statement count(*db_, "SELECT count(*) FROM Events", "counting the events");
  if (!count.step()) db_->fail("counting the events gave no row");
  std::int64_t const events = count.integer(0, "event count");
  // Every indexed event was found in Events and their entries strictly increase, so they are
  // distinct. Equal counts therefore mean that no event is left out of the index.
  if (scan.events != static_cast<std::uint64_t>(events))
    damaged("the file index lists " + std::to_string(scan.events) + " of the " +
            std::to_string(events) + " events");
  eventCount_ = static_cast<std::size_t>(events);
}

// Reads up to kIndexBlock rows from scan.nextRow, checks them and moves the scan on; false, with
// out empty, once no rows are left. An index of 909 rows comes as three blocks of 256 and one of
// 141.
bool DataFileReader::readIndexBlock(IndexScan& scan, std::vector<IndexEntry>& out) {
  struct Row {
    std::int64_t rowid;
    EventID id;
    std::int64_t entry;
  };
  // The rows are taken first and checked after, so that the statement does
  // not stay open while the checks look up other tables.
  std::vector<Row> rows;
  rows.reserve(kIndexBlock);
  // The marker is accepted as a number here, since run and subrun rows carry it; checkedEntry
  // decides which combinations are allowed.
  auto row = [&](sqlite::Statement& s) {
    return Row{s.integer(0, "index row"),
               EventID(static_cast<RunNumber_t>(s.integer(1, "run number", 0, kMaxNumber)),
                       static_cast<SubRunNumber_t>(s.integer(2, "subrun number", 0, kMaxNumber)),
                       static_cast<EventNumber_t>(s.integer(3, "event number", 0, kMaxNumber))),
               s.integer(4, "index entry")};
  };
  out.clear();
  if (scan.done) return false;
  indexBlock_->bind(1, scan.nextRow).bind(2, static_cast<std::int64_t>(kIndexBlock));
  try {
    while (indexBlock_->step()) rows.push_back(row(*indexBlock_));
  } catch (...) {
    // Without the reset the statement would stay open after the error and could not be bound
    // again.
    indexBlock_->reset();
    throw;
  }
  indexBlock_->reset();
  for (Row const& r : rows) {
    out.push_back(checkedEntry(scan, r.id, r.entry));
    // After a row with the largest rowid there can be no other, and adding 1 to it would overflow.
    scan.done = r.rowid == std::numeric_limits<std::int64_t>::max();
    scan.nextRow = scan.done ? r.rowid : r.rowid + 1;
  }
  // A short block is the last one, which saves a query. With exactly 512 rows the second block is
  // full, so a third query finds nothing and ends the walk.
  scan.done = scan.done || rows.size() < kIndexBlock;
  return !out.empty();
}

// Classifies a row by where the marker stands, then compares it with the table of its type. Rows
// must come in index order, because scan.lastEvent carries over from one to the next.
DataFileReader::IndexEntry DataFileReader::checkedEntry(IndexScan& scan, EventID const& id,
                                                        std::int64_t entry) {
  std::ostringstream row;
  row << "file index row (" << id << ", entry " << entry << ")";
  EntryType type = EntryType::Event;
  if (id.isValid()) {
    // A repeated row would still match the Events table, so only the order shows it: after entries
    // 1, 2, another 2 is refused. As lastEvent starts at 0, entries below 1 are refused too.
    if (entry <= scan.lastEvent)
      damaged(row.str() + " lists an event already indexed, or out of the order written");
    scan.lastEvent = entry;
    ++scan.events;
  } else if (id.subRunID().isValid() && id.event() == kInvalidNumber) {
    type = EntryType::SubRun;
  } else if (id.runID().isValid() && id.subRun() == kInvalidNumber &&
             id.event() == kInvalidNumber) {
    type = EntryType::Run;
  } else {
    damaged(row.str() + " is neither a run, a subrun nor an event");
  }
  if (!matches(type, id, entry))
    damaged(row.str() + " does not match the run, subrun and event tables");
  return IndexEntry{type, id, entry};
}

namespace {

// Steps a statement expected to give at most one row: read(s) of the row,
// or nullopt when there is none. The statement is reset in every case.
template <class F>
auto oneRow(sqlite::Statement& s, F&& read) -> std::optional<decltype(read(s))> {
  try {
    std::optional<decltype(read(s))> v;
    // read must return values, not pointers into the row, because the reset below ends the row's
    // life.
    if (s.step()) v = read(s);
    s.reset();
    return v;
  } catch (...) {
    s.reset();
    throw;
  }
}

// The limit is one below that of the index rows: in the tables the marker is no valid number, so
// 4294967294 is the largest accepted.
RunNumber_t runNumber(sqlite::Statement const& s, int col) {
  return static_cast<RunNumber_t>(s.integer(col, "run number", 0, kMaxNumber - 1));
}

SubRunNumber_t subRunNumber(sqlite::Statement const& s, int col) {
  return static_cast<SubRunNumber_t>(s.integer(col, "subrun number", 0, kMaxNumber - 1));
}

}  // namespace

// Looks the entry up in the table of its type and compares the numbers. A missing row counts as a
// mismatch, so the caller reports both the same way.
bool DataFileReader::matches(EntryType type, EventID const& id, std::int64_t entry) {
  switch (type) {
    case EntryType::Run: {
      auto const run = oneRow(runAt_->bind(1, entry), [](auto& s) { return runNumber(s, 0); });
      return run && *run == id.run();
    }
    case EntryType::SubRun: {
      auto const sub = oneRow(subRunAt_->bind(1, entry), [](auto& s) {
        return SubRunID(runNumber(s, 0), subRunNumber(s, 1));
      });
      return sub && *sub == id.subRunID();
    }
    case EntryType::Event: {
      auto const found = findEvent(entry);
      return found && *found == id;
    }
  }
  return false;
}

std::optional<EventID> DataFileReader::findEvent(std::int64_t eventEntry) {
  return oneRow(eventAt_->bind(1, eventEntry), [](auto& s) {
    return EventID(runNumber(s, 0), subRunNumber(s, 1),
                   static_cast<EventNumber_t>(s.integer(2, "event number", 0, kMaxNumber - 1)));
  });
}

bool DataFileReader::nextIndexEntry(IndexEntry& e) {
  // Also true on the first call, when both are 0. At the end readIndexBlock leaves block_ empty
  // and blockPos_ is 0, so further calls come back here and return false again.
  if (blockPos_ == block_.size()) {
    blockPos_ = 0;
    if (!readIndexBlock(scan_, block_)) return false;
  }
  e = block_[blockPos_++];
  return true;
}

std::vector<DataFileReader::IndexEntry> const& DataFileReader::index() {
  if (!index_) {
    IndexScan scan;
    // Collected in a local and stored only when complete, so a damaged row leaves index_ unset and
    // the next call starts over. The walk of nextIndexEntry is not disturbed.
    std::vector<IndexEntry> all, block;
    while (readIndexBlock(scan, block)) all.insert(all.end(), block.begin(), block.end());
    index_ = std::move(all);
  }
  return *index_;
}

FileIndex DataFileReader::fileIndex() {
  FileIndex fi;
  for (auto const& e : index()) fi.addEntry(e.id, e.entry);
  return fi;
}

// The pointer stays valid for the reader's life, as products_ is filled only during construction.
DataFileReader::Product const* DataFileReader::product(std::int64_t id) const {
  auto it = productPos_.find(id);
  return it == productPos_.end() ? nullptr : &products_[it->second];
}

EventID DataFileReader::eventID(std::int64_t eventEntry) {
  if (eventEntry == lastEventEntry_) return lastEventID_;
  auto const id = findEvent(eventEntry);
  // An unknown entry is the caller's mistake, hence "LogicError" and not a damaged file. The
  // remembered event is left as it was.
  if (!id)
    throw cet::exception("LogicError")
        << "data file '" << path_ << "': no event with entry " << eventEntry;
  lastEventEntry_ = eventEntry;
  lastEventID_ = *id;
  return *id;
}

std::vector<std::int64_t> DataFileReader::productsOf(std::int64_t eventEntry) {
  // Looked up first so that an unknown entry throws; the query alone would give an empty list,
  // like an event without products.
  EventID const id = eventID(eventEntry);
  std::vector<std::int64_t> ids;
  productsOf_->bind(1, eventEntry);
  while (productsOf_->step()) {
    std::int64_t const pid = productsOf_->integer(0, "product id");
    if (product(pid) == nullptr) {
      // Reset before damaged(), which does not return.
      productsOf_->reset();
      std::ostringstream os;
      os << "event " << id << " holds product " << pid << ", which the product list lacks";
      damaged(os.str());
    }
    ids.push_back(pid);
  }
  productsOf_->reset();
  return ids;
}

std::vector<unsigned char> DataFileReader::readProduct(std::int64_t eventEntry,
                                                       std::int64_t productId) {
  EventID const id = eventID(eventEntry);
  Product const* p = product(productId);
  std::ostringstream what;
  // An id missing from the product list is shown as its number, so the error can still name it.
  what << "product " << (p ? p->description.displayName() : std::to_string(productId))
       << " of event " << id;
  readProduct_->bind(1, eventEntry).bind(2, productId);
  if (!readProduct_->step()) {
    readProduct_->reset();
    damaged(what.str() + " is missing");
  }
  std::vector<unsigned char> bytes;
  std::uint32_t stored = 0;
  try {
    // The range is checked on the 64-bit value, before the cast could cut off high bits.
    stored = static_cast<std::uint32_t>(readProduct_->integer(0, "checksum", 0, 0xFFFFFFFFll));
    sqlite::Statement::Blob const b = readProduct_->blob(1, "product bytes");
    // Copied before the reset, since SQLite's blob pointer is good only while the statement stands
    // on the row.
    bytes.assign(b.data, b.data + b.size);
  } catch (...) {
    readProduct_->reset();
    throw;
  }
  readProduct_->reset();
  if (crc32(bytes.data(), bytes.size()) != stored)
    damaged(what.str() + ": its bytes do not match their checksum");
  ++productReads_;
  return bytes;
}

// Asks the schema once and keeps the answer, so that queries on FileRecords are not prepared
// against a file without that table, which would be an error.
bool DataFileReader::hasRecords() {
  if (!hasRecords_) {
    sqlite::Statement s(*db_,
                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                        "name = 'FileRecords'",
                        "looking for the file records");
    hasRecords_ = s.step() && s.integer(0, "table count") > 0;
  }
  return *hasRecords_;
}

std::vector<std::string> DataFileReader::recordNames() {
  std::vector<std::string> names;
  if (!hasRecords()) return names;
  sqlite::Statement s(*db_, "SELECT name, length(data) FROM FileRecords ORDER BY name",
                      "listing the file records");
  std::int64_t bytes = 0;
  while (s.step()) {
    std::string name = s.text(0, "file record name", datafile::kMaxNameBytes);
    if (name.empty()) damaged("a file record has an empty name");
    // Each length is limited before it is added, so the sum cannot overflow. Two records of 40 MiB
    // pass one by one, but the total of 80 MiB is refused at the second.
    bytes += s.integer(1, "file record length", 0, datafile::kMaxRecordBytes);
    if (bytes > static_cast<std::int64_t>(datafile::kMaxRecordBytes))
      damaged("the file records hold more than " + std::to_string(datafile::kMaxRecordBytes) +
              " bytes in all");
    names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::vector<unsigned char>> DataFileReader::record(std::string const& name) {
  if (!hasRecords()) return std::nullopt;
  // The name comes from the caller and may have any length, so the message takes only its start;
  // the query below binds it whole.
  std::string const what = "file record '" + name.substr(0, datafile::kMaxNameBytes) + "'";
  sqlite::Statement s(*db_, "SELECT checksum, length(data), data FROM FileRecords WHERE name = ?",
                      "reading " + what);
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  auto const stored = static_cast<std::uint32_t>(s.integer(0, "checksum", 0, 0xFFFFFFFFll));
  // The length is tested before the blob is fetched and copied, so an oversized record costs no
  // memory for a copy.
  if (s.integer(1, "record length") > static_cast<std::int64_t>(datafile::kMaxRecordBytes))
    damaged(what + " is longer than " + std::to_string(datafile::kMaxRecordBytes) + " bytes");
  sqlite::Statement::Blob const b = s.blob(2, "record bytes");
  std::vector<unsigned char> bytes(b.data, b.data + b.size);
  if (crc32(bytes.data(), bytes.size()) != stored)
    damaged(what + ": its bytes do not match their checksum");
  return bytes;
}

}  // namespace art
