#include "art/Framework/IO/Root/DataFileWriter.h"

#include "art/Framework/IO/Root/Checksum.h"
#include "art/Framework/IO/Root/DataFileFormat.h"
#include "art/Framework/IO/Root/SQLite.h"

#include "cetlib/exception.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace art {
namespace {

// Removes what a previous file at path left, journal included: a journal
// left beside a new file would be taken for the new file's own and rolled
// back into it.
void removeOld(std::string const& path) {
  for (char const* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::string const p = path + suffix;
    if (::unlink(p.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
      throw cet::exception("FileOpenError")
          << "data file '" << path << "' cannot be created: the existing '" << p
          << "' cannot be removed: " << std::strerror(errno);
  }
}

}  // namespace

DataFileWriter::DataFileWriter(std::string path) : path_(std::move(path)) {
  removeOld(path_);
  db_ = std::make_unique<sqlite::Database>(path_, sqlite::Database::Mode::Create, "FileWriteError");
  try {
    createTables();
  } catch (...) {
    db_.reset();
    removeOld(path_);  // a file without its tables is no data file
    throw;
  }
}

DataFileWriter::~DataFileWriter() = default;

void DataFileWriter::createTables() {
  // Large pages keep product blobs in few pages: faster to write and read.
  db_->exec("PRAGMA page_size = 65536; PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL",
            "setting up the file");
  sqlite::Transaction t(*db_, "the tables");
  db_->exec(datafile::kCreateTables, "creating the tables");
  db_->exec("PRAGMA application_id = " + std::to_string(datafile::kApplicationId) +
                "; PRAGMA user_version = " + std::to_string(datafile::kFormatVersion),
            "marking the file");
  t.commit();
  insertEvent_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO Events(run, subrun, event) VALUES(?, ?, ?)", "writing an event");
  insertProduct_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO EventProducts(event_entry, product_id, checksum, data) VALUES(?, ?, ?, ?)",
      "writing a product");
  insertIndex_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO FileIndex(run, subrun, event, entry) VALUES(?, ?, ?, ?)",
      "writing the file index");
}

void DataFileWriter::writeProcessHistory(std::vector<std::string> const& history) {
  std::vector<std::string> added;
  for (auto const& p : history)
    if (std::find(history_.begin(), history_.end(), p) == history_.end()) added.push_back(p);
  if (added.empty()) return;
  sqlite::Transaction t(*db_, "the process history");
  sqlite::Statement s(*db_, "INSERT INTO ProcessHistory(position, process_name) VALUES(?, ?)",
                      "writing the process history");
  for (std::size_t i = 0; i < added.size(); ++i)
    s.bind(1, static_cast<std::int64_t>(history_.size() + i)).bind(2, added[i]).run();
  t.commit();
  history_.insert(history_.end(), added.begin(), added.end());
}

std::int64_t DataFileWriter::addProduct(ProductDescription const& d) {
  auto it = products_.find(d);
  if (it != products_.end()) return it->second;
  sqlite::Statement s(*db_,
                      "INSERT INTO Products(type_name, module_label, instance, process_name) "
                      "VALUES(?, ?, ?, ?)",
                      "adding product " + d.displayName() + " to the product list");
  s.bind(1, d.typeName).bind(2, d.moduleLabel).bind(3, d.instance).bind(4, d.processName).run();
  std::int64_t const id = db_->lastInsertRowid();
  products_.emplace(d, id);
  return id;
}

void DataFileWriter::writeIndexRow(std::uint32_t run, std::uint32_t subRun, std::uint32_t event,
                                   std::int64_t entry) {
  insertIndex_->bind(1, run).bind(2, subRun).bind(3, event).bind(4, entry).run();
}

void DataFileWriter::writeRun(RunID const& id) {
  if (runs_.count(id)) return;
  std::ostringstream what;
  what << "run " << id.run();
  sqlite::Transaction t(*db_, what.str());
  sqlite::Statement s(*db_, "INSERT INTO Runs(run) VALUES(?)", "writing " + what.str());
  s.bind(1, id.run()).run();
  writeIndexRow(id.run(), kInvalidNumber, kInvalidNumber, db_->lastInsertRowid());
  t.commit();
  runs_.insert(id);
}

void DataFileWriter::writeSubRun(SubRunID const& id) {
  if (subRuns_.count(id)) return;
  std::ostringstream what;
  what << "subrun " << id.run() << ":" << id.subRun();
  sqlite::Transaction t(*db_, what.str());
  sqlite::Statement s(*db_, "INSERT INTO SubRuns(run, subrun) VALUES(?, ?)",
                      "writing " + what.str());
  s.bind(1, id.run()).bind(2, id.subRun()).run();
  writeIndexRow(id.run(), id.subRun(), kInvalidNumber, db_->lastInsertRowid());
  t.commit();
  subRuns_.insert(id);
}

std::string DataFileWriter::describe(EventID const& id) const {
  std::ostringstream os;
  os << "event " << id;
  return os.str();
}

void DataFileWriter::writeEvent(EventID const& id, std::vector<StoredProduct> const& products) {
  sqlite::Transaction t(*db_, describe(id));
  insertEvent_->bind(1, id.run()).bind(2, id.subRun()).bind(3, id.event()).run();
  std::int64_t const entry = db_->lastInsertRowid();
  writeIndexRow(id.run(), id.subRun(), id.event(), entry);
  for (auto const& p : products) {
    insertProduct_->bind(1, entry)
        .bind(2, p.productId)
        .bind(3, crc32(p.bytes.data(), p.bytes.size()))
        .bindBlob(4, p.bytes.data(), p.bytes.size())
        .run();
  }
  t.commit();
  ++events_;
}

void DataFileWriter::close() {
  if (!db_) return;
  insertEvent_.reset();
  insertProduct_.reset();
  insertIndex_.reset();
  db_->close();
  db_.reset();
}

}  // namespace art
