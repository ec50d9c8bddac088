/*
 * Builds a new SQLite data file under a temporary name, renames it into place, then appends to it
 * through statements that stay prepared until close(). A run, subrun, event or process history
 * goes in as one transaction that also holds the rows depending on it, such as its file index row.
 * The sets and counters in memory change only after the commit, so after a throw they still match
 * the file. Products whose process is not listed yet wait in pending_, and writeProcessHistory()
 * moves them into the file.
 */
#include "art/Framework/IO/Root/DataFileWriter.h"

#include "art/Framework/IO/Root/Checksum.h"
#include "art/Framework/IO/Root/DataFileFormat.h"
#include "art/Framework/IO/Root/SQLite.h"

#include "cetlib/exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace art {
namespace {

// Removes what a previous file at path left, journal included: a journal
// left beside a new file would be taken for the new file's own and rolled
// back into it. Only regular files and symbolic links are removed: an output
// name that points at a device, a pipe or a socket (say /dev/null) is refused
// rather than deleted.
void removeOld(std::string const& path) {
  // The empty suffix is the file itself and comes first, so a refused path throws before anything
  // is deleted.
  for (char const* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::string const p = path + suffix;
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a device is removed as a link and its
    // target is left alone. A directory passes this test and is refused below, when unlink fails
    // on it.
    if (::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
        !S_ISDIR(st.st_mode))
      throw cet::exception("FileOpenError")
          << "data file '" << path << "' cannot be created: '" << p
          << "' exists and is not a regular file";
    // ENOENT and ENOTDIR both mean that nothing exists at this name. If the directory itself is
    // missing, creating the new file reports it.
    if (::unlink(p.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
      throw cet::exception("FileOpenError")
          << "data file '" << path << "' cannot be created: the existing '" << p
          << "' cannot be removed: " << std::strerror(errno);
  }
}

// The name a new file has while its tables are being set up.
std::string partName(std::string const& path) {
  // The suffix keeps the file in the directory of path, so the rename stays within one file system
  // and replaces the name in one step.
  return path + ".part";
}

// Makes a rename in the directory of path durable.
void syncDirectoryOf(std::string const& path) {
  // A bare name such as "f.db" has an empty parent path, and its directory is then ".".
  std::string const dir = std::filesystem::path(path).parent_path().string();
  int const fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    // errno is saved first because close() may overwrite it.
    int const err = errno;
    if (fd >= 0) ::close(fd);
    throw cet::exception("FileWriteError")
        << "data file '" << path << "': its directory cannot be synced: " << std::strerror(err);
  }
  ::close(fd);
}

}  // namespace

DataFileWriter::DataFileWriter(std::string path) : path_(std::move(path)) {
  // The old side files must be gone before the rename in createFile(), or the new file would
  // appear beside a foreign journal.
  removeOld(path_);
  createFile();
  db_ = std::make_unique<sqlite::Database>(path_, sqlite::Database::Mode::Write, "FileWriteError");
  prepare();
}

// Defined here because the header only forward-declares Database and Statement. The statements are
// declared after db_, so they are destroyed before the connection they belong to.
DataFileWriter::~DataFileWriter() = default;

void DataFileWriter::createFile() {
  std::string const part = partName(path_);
  removeOld(part);
  try {
    sqlite::Database db(part, sqlite::Database::Mode::Create, "FileWriteError", path_);
    createTables(db);
    // Closed before the rename, since SQLite derives the journal's name from the name the file was
    // opened under.
    db.close();
  } catch (...) {
    // A file without its tables is no data file. The first error is the
    // one to report, not a failure to clean up after it.
    try {
      removeOld(part);
    } catch (cet::exception const&) {
    }
    // Rethrows the error from the outer try, as the inner handler has already finished with its
    // own.
    throw;
  }
  if (::rename(part.c_str(), path_.c_str()) != 0)
    throw cet::exception("FileOpenError") << "data file '" << path_ << "' cannot be created: "
                                          << "renaming '" << part
                                          << "' to it failed: " << std::strerror(errno);
  // Until the directory is synced, a power loss could undo the rename although the file's contents
  // are on disk.
  syncDirectoryOf(path_);
}

// The page size takes effect only if set before the first table is written, and the journal and
// sync settings cannot change inside a transaction, so all three come before it.
void DataFileWriter::createTables(sqlite::Database& db) {
  // Large pages keep product blobs in few pages: faster to write and read.
  db.exec("PRAGMA page_size = 65536; PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL",
          "setting up the file");
  sqlite::Transaction t(db, "the tables");
  db.exec(datafile::kCreateTables, "creating the tables");
  db.exec("PRAGMA application_id = " + std::to_string(datafile::kApplicationId) +
              "; PRAGMA user_version = " + std::to_string(datafile::kFormatVersion),
          "marking the file");
  t.commit();
}

void DataFileWriter::prepare() {
  // SQLite does not store the synchronous setting in the file, so this new connection has to set
  // it again.
  db_->exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", "opening it for writing");
  insertEvent_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO Events(run, subrun, event) VALUES(?, ?, ?)", "writing an event");
  insertProduct_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO EventProducts(event_entry, product_id, checksum, data) VALUES(?, ?, ?, ?)",
      "writing a product");
  insertIndex_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO FileIndex(run, subrun, event, entry) VALUES(?, ?, ?, ?)",
      "writing the file index");
}

// New names go after those already recorded, at positions counted from 0. With "R" recorded, a
// call with {"R", "W"} adds only "W", at position 1.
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
  // Products waiting for their process go in with it.
  std::vector<Pending> waiting;
  // The products that still wait are collected in a separate list, so pending_ is unchanged if an
  // insert or the commit throws.
  for (auto const& p : pending_) {
    if (std::find(added.begin(), added.end(), p.description.processName) != added.end())
      insertProduct(p.description, p.id);
    else
      waiting.push_back(p);
  }
  t.commit();
  history_.insert(history_.end(), added.begin(), added.end());
  pending_ = std::move(waiting);
}

std::int64_t DataFileWriter::addProduct(ProductDescription const& d) {
  auto it = products_.find(d);
  if (it != products_.end()) return it->second;
  // Ids count from 1 and include waiting products, so a product keeps the id returned here when
  // its row is written later. A first product gets 1, a second 2, and asking for the first again
  // returns 1.
  std::int64_t const id = static_cast<std::int64_t>(products_.size()) + 1;
  // A product naming a process the file does not list yet would make the
  // file unreadable if the job died before that process is written.
  if (std::find(history_.begin(), history_.end(), d.processName) != history_.end())
    insertProduct(d, id);
  else
    pending_.push_back(Pending{d, id});
  // Reached only when the insert did not throw, so a product that failed to go in is not taken for
  // a known one.
  products_.emplace(d, id);
  return id;
}

// Starts no transaction itself: called from addProduct() the row commits on its own, called from
// writeProcessHistory() it commits with the history.
void DataFileWriter::insertProduct(ProductDescription const& d, std::int64_t id) {
  sqlite::Statement s(*db_,
                      "INSERT INTO Products(id, type_name, module_label, instance, process_name) "
                      "VALUES(?, ?, ?, ?, ?)",
                      "adding product " + d.displayName() + " to the product list");
  s.bind(1, id).bind(2, d.typeName).bind(3, d.moduleLabel).bind(4, d.instance);
  s.bind(5, d.processName).run();
}

// entry is the rowid of the matching row in Runs, SubRuns or Events, and kInvalidNumber fills the
// levels a row does not have.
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
  // The rowid is taken before the index row is inserted, because that insert changes the last
  // rowid.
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
  // Index rows keep the order of the calls, so a caller that wants the run listed ahead of its
  // subrun writes the run first.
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
  // An event stored with the id of a waiting product would refer to a row missing from Products.
  // The check comes before the transaction, so nothing has been written when it throws.
  for (auto const& p : products)
    for (auto const& w : pending_)
      if (w.id == p.productId)
        throw cet::exception("FileWriteError")
            << "data file '" << path_ << "': " << describe(id) << " holds product "
            << w.description.displayName() << ", whose process is not in the process history";
  sqlite::Transaction t(*db_, describe(id));
  insertEvent_->bind(1, id.run()).bind(2, id.subRun()).bind(3, id.event()).run();
  // Kept in a variable because the index and product inserts that follow change the last rowid,
  // while each product row needs the event's.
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

// The statements go first, since SQLite does not close a connection cleanly while statements on it
// are open. A call after a successful close does nothing, and no write may follow.
void DataFileWriter::close() {
  if (!db_) return;
  insertEvent_.reset();
  insertProduct_.reset();
  insertIndex_.reset();
  db_->close();
  db_.reset();
}

}  // namespace art
