#include "art/Framework/IO/Root/DataFileWriter.h"

#include "art/Framework/IO/Root/Checksum.h"
#include "art/Framework/IO/Root/DataFileFormat.h"
#include "art/Framework/IO/Root/SQLite.h"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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
  for (char const* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::string const p = path + suffix;
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
        !S_ISDIR(st.st_mode))
      throw cet::exception("FileOpenError") << "data file '" << path << "' cannot be created: '"
                                            << p << "' exists and is not a regular file";
    if (::unlink(p.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
      throw cet::exception("FileOpenError")
          << "data file '" << path << "' cannot be created: the existing '" << p
          << "' cannot be removed: " << std::strerror(errno);
  }
}

// Periods of commitSeconds from this on are taken as "never by time" (and
// stay clear of overflowing the clock's duration).
constexpr double kNeverSeconds = 1e9;

// Pages of 8 KiB: a product's bytes fill whole overflow pages but the last,
// so the file is little larger than its products; half as many pages to
// write as with 4 KiB pages, measured a tenth to a quarter faster.
constexpr std::uint64_t kPageBytes = 8192;

// The pages SQLite may keep in memory for an open group: its product bytes
// with a tenth more for the tables' structure, up to 16 MiB, and 1 MiB
// more. A larger group is partly written to the file before its commit.
std::uint64_t groupCachePages(std::uint64_t commitBytes) {
  constexpr std::uint64_t kMax = 16u << 20, kMargin = 1u << 20;
  return (std::min(commitBytes + commitBytes / 10, kMax) + kMargin) / kPageBytes;
}

// The journal of every transaction after the tables (see DataFileWriter.h).
constexpr char const* kJournal =
    "PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA; PRAGMA temp_store = MEMORY";

// Why a failure while writing path may have come, for its message: from
// the file-size limit of the process (ulimit -f), when the file with the
// bytes of the open group comes within a few pages of it. (SQLite says only
// "disk I/O error" for a failed commit, and has shrunk the file back.)
std::string limitNote(std::string const& path, std::uint64_t groupBytes) {
  constexpr std::uint64_t kNear = 1 << 16;
  rlimit lim{};
  struct stat st;
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      ::stat(path.c_str(), &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) + groupBytes + kNear < lim.rlim_cur)
    return {};
  return "; the file has reached the file-size limit of the process (ulimit -f), " +
         std::to_string(lim.rlim_cur) + " bytes";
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

void DataFileWriter::checkOptions(Options const& options) {
  if (std::isnan(options.commitSeconds) || options.commitSeconds < 0)
    throw cet::exception("Configuration")
        << "data file option commitSeconds is " << options.commitSeconds
        << ": it must be 0 (commit every event) or more seconds";
  if (options.commitBytes == 0)
    throw cet::exception("Configuration")
        << "data file option commitBytes is 0: it must be at least 1 byte";
}

DataFileWriter::DataFileWriter(std::string path) : DataFileWriter(std::move(path), Options{}) {}

DataFileWriter::DataFileWriter(std::string path, Options options)
    : path_(std::move(path)), options_(options) {
  checkOptions(options_);
  timed_ = options_.commitSeconds > 0 && options_.commitSeconds < kNeverSeconds;
  if (timed_)
    period_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options_.commitSeconds));
  removeOld(path_);
  createFile();
  db_ = std::make_unique<sqlite::Database>(path_, sqlite::Database::Mode::Write, "FileWriteError");
  prepare();
  if (timed_) committer_ = std::thread([this] { commitLoop(); });
}

DataFileWriter::~DataFileWriter() {
  stopCommitThread();
  Lock lock(mutex_);
  if (!db_ || failure_) return;
  try {
    commitGroup();
  } catch (std::exception const& e) {
    // The open group is lost; the file keeps the groups committed before.
    mf::LogError("DataFileWriter") << e.what();
  }
}

void DataFileWriter::createFile() {
  std::string const part = partName(path_);
  removeOld(part);
  try {
    sqlite::Database db(part, sqlite::Database::Mode::Create, "FileWriteError", path_);
    createTables(db);
    db.close();
  } catch (...) {
    // A file without its tables is no data file. The first error is the
    // one to report, not a failure to clean up after it.
    try {
      removeOld(part);
    } catch (cet::exception const&) {
    }
    throw;
  }
  if (::rename(part.c_str(), path_.c_str()) != 0)
    throw cet::exception("FileOpenError")
        << "data file '" << path_ << "' cannot be created: "
        << "renaming '" << part << "' to it failed: " << std::strerror(errno);
  syncDirectoryOf(path_);
}

void DataFileWriter::createTables(sqlite::Database& db) {
  db.exec("PRAGMA page_size = " + std::to_string(kPageBytes) + "; " + kJournal,
          "setting up the file");
  sqlite::Transaction t(db, "the tables");
  db.exec(datafile::kCreateTables, "creating the tables");
  db.exec("PRAGMA application_id = " + std::to_string(datafile::kApplicationId) +
              "; PRAGMA user_version = " + std::to_string(datafile::kFormatVersion),
          "marking the file");
  t.commit();
}

void DataFileWriter::prepare() {
  db_->exec(kJournal, "opening it for writing");
  // An open group (up to 16 MiB) stays in SQLite's page cache until its
  // commit: writing part of it into the file earlier would take the file's
  // exclusive lock until the commit and keep every reader of the file out
  // meanwhile. The cache keeps its pages from one group to the next.
  if (options_.commitSeconds > 0) {
    std::string const pages = std::to_string(groupCachePages(options_.commitBytes));
    db_->exec("PRAGMA cache_size = " + pages + "; PRAGMA cache_spill = " + pages,
              "opening it for writing");
  }
  insertEvent_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO Events(run, subrun, event) VALUES(?, ?, ?)", "writing an event");
  insertProduct_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO EventProducts(event_entry, product_id, checksum, data) VALUES(?, ?, ?, ?)",
      "writing a product");
  insertIndex_ = std::make_unique<sqlite::Statement>(
      *db_, "INSERT INTO FileIndex(run, subrun, event, entry) VALUES(?, ?, ?, ?)",
      "writing the file index");
}

void DataFileWriter::stopCommitThread() {
  if (!committer_.joinable()) return;
  {
    Lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  committer_.join();
}

// The commit thread: sleeps until the open group's first event is
// commitSeconds old, then commits the group unless a call did it before.
void DataFileWriter::commitLoop() {
  Lock lock(mutex_);
  while (!stopping_) {
    if (failure_ || groupEvents_ == 0) {
      wake_.wait(lock);
      continue;
    }
    Clock::time_point const due = groupStart_ + period_;
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    try {
      guarded([&] { commitGroup(); });
    } catch (std::exception const& e) {
      // Reported by the next call, or by close().
      failureReported_ = false;
      mf::LogError("DataFileWriter") << e.what();
    }
  }
}

// Throws when no more can be written: after close(), or after a failure
// (the failure itself the first time it is seen by a call).
void DataFileWriter::usable() {
  if (!db_)
    throw cet::exception("LogicError") << "data file '" << path_ << "' is closed: no more writes";
  if (!failure_) return;
  if (!failureReported_) {
    failureReported_ = true;
    throw *failure_;
  }
  throw cet::exception("FileWriteError")
      << "data file '" << path_
      << "': nothing more is written after an earlier failure; the file holds the events "
         "committed before it ("
      << failure_->explain_self() << ")";
}

void DataFileWriter::openGroup() {
  if (groupOpen_) return;
  db_->exec("BEGIN IMMEDIATE", "starting a commit group");
  groupOpen_ = true;
}

void DataFileWriter::commitGroup() {
  if (!groupOpen_) return;
  db_->exec("COMMIT", "committing a group of " + std::to_string(groupEvents_) + " events");
  groupOpen_ = false;
  std::uint64_t const events = groupEvents_;
  committedEvents_ += events;
  groupEvents_ = 0;
  groupBytes_ = 0;
  if (events > 0)
    mf::LogDebug("DataFileWriter") << "data file '" << path_ << "': committed " << events
                                   << " events (" << committedEvents_ << " in the file)";
}

// Ends a call that wrote: with commitSeconds 0 each call is its own group.
void DataFileWriter::endCall() {
  if (options_.commitSeconds == 0) commitGroup();
}

bool DataFileWriter::groupFull() const {
  return options_.commitSeconds == 0 || groupBytes_ >= options_.commitBytes ||
         (timed_ && Clock::now() - groupStart_ >= period_);
}

// Runs a write on the open group; when it fails, the group is rolled back
// and the writer takes no more writes.
template <class F>
void DataFileWriter::guarded(F&& write) {
  try {
    write();
  } catch (cet::exception const& e) {
    std::string const note = limitNote(path_, groupBytes_);
    if (note.empty()) {
      fail(e);
      throw;
    }
    cet::exception const noted(e.category(), e.explain_self() + note);
    fail(noted);
    throw noted;
  } catch (std::exception const& e) {
    fail(cet::exception("FileWriteError") << "data file '" << path_ << "': " << e.what());
    throw;
  }
}

void DataFileWriter::fail(cet::exception const& e) {
  db_->rollback();
  groupOpen_ = false;
  groupEvents_ = 0;
  groupBytes_ = 0;
  if (!failure_) failure_ = e;
  failureReported_ = true;
}

void DataFileWriter::writeProcessHistory(std::vector<std::string> const& history) {
  Lock lock(mutex_);
  usable();
  std::vector<std::string> added;
  for (auto const& p : history)
    if (std::find(history_.begin(), history_.end(), p) == history_.end() &&
        std::find(added.begin(), added.end(), p) == added.end())
      added.push_back(p);
  if (added.empty()) return;
  guarded([&] {
    openGroup();
    sqlite::Statement s(*db_, "INSERT INTO ProcessHistory(position, process_name) VALUES(?, ?)",
                        "writing the process history");
    for (std::size_t i = 0; i < added.size(); ++i)
      s.bind(1, static_cast<std::int64_t>(history_.size() + i)).bind(2, added[i]).run();
    // Products waiting for their process go in with it.
    std::vector<Pending> waiting;
    for (auto const& p : pending_) {
      if (std::find(added.begin(), added.end(), p.description.processName) != added.end())
        insertProduct(p.description, p.id);
      else
        waiting.push_back(p);
    }
    history_.insert(history_.end(), added.begin(), added.end());
    pending_ = std::move(waiting);
    endCall();
  });
}

std::int64_t DataFileWriter::addProduct(ProductDescription const& d) {
  Lock lock(mutex_);
  usable();
  auto it = products_.find(d);
  if (it != products_.end()) return it->second;
  std::int64_t const id = static_cast<std::int64_t>(products_.size()) + 1;
  // A product naming a process the file does not list yet would make the
  // file unreadable if the job died before that process is written.
  if (std::find(history_.begin(), history_.end(), d.processName) != history_.end())
    guarded([&] {
      openGroup();
      insertProduct(d, id);
      endCall();
    });
  else
    pending_.push_back(Pending{d, id});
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
  Lock lock(mutex_);
  usable();
  if (runs_.count(id)) return;
  guarded([&] {
    if (groupEvents_ > 0) commitGroup();
    openGroup();
    std::ostringstream what;
    what << "writing run " << id.run();
    sqlite::Statement s(*db_, "INSERT INTO Runs(run) VALUES(?)", what.str());
    s.bind(1, id.run()).run();
    writeIndexRow(id.run(), kInvalidNumber, kInvalidNumber, db_->lastInsertRowid());
    runs_.insert(id);
    endCall();
  });
}

void DataFileWriter::writeSubRun(SubRunID const& id) {
  Lock lock(mutex_);
  usable();
  if (subRuns_.count(id)) return;
  guarded([&] {
    if (groupEvents_ > 0) commitGroup();
    openGroup();
    std::ostringstream what;
    what << "writing subrun " << id.run() << ":" << id.subRun();
    sqlite::Statement s(*db_, "INSERT INTO SubRuns(run, subrun) VALUES(?, ?)", what.str());
    s.bind(1, id.run()).bind(2, id.subRun()).run();
    writeIndexRow(id.run(), id.subRun(), kInvalidNumber, db_->lastInsertRowid());
    subRuns_.insert(id);
    endCall();
  });
}

std::string DataFileWriter::describe(EventID const& id) const {
  std::ostringstream os;
  os << "event " << id;
  return os.str();
}

// Refuses, before anything is written, an event whose products the reader
// would reject: unknown ids, a product twice, or a product whose process is
// not in the file yet.
void DataFileWriter::checkProducts(EventID const& id,
                                   std::vector<StoredProduct> const& products) const {
  std::set<std::int64_t> seen;
  for (auto const& p : products) {
    if (p.productId < 1 || p.productId > static_cast<std::int64_t>(products_.size()) ||
        !seen.insert(p.productId).second)
      throw cet::exception("FileWriteError")
          << "data file '" << path_ << "': " << describe(id) << " holds product id " << p.productId
          << ", which is unknown or given twice";
    for (auto const& w : pending_)
      if (w.id == p.productId)
        throw cet::exception("FileWriteError")
            << "data file '" << path_ << "': " << describe(id) << " holds product "
            << w.description.displayName() << ", whose process is not in the process history";
  }
}

void DataFileWriter::writeEvent(EventID const& id, std::vector<StoredProduct> const& products) {
  Lock lock(mutex_);
  usable();
  checkProducts(id, products);
  guarded([&] {
    openGroup();
    insertEvent_->bind(1, id.run()).bind(2, id.subRun()).bind(3, id.event()).run();
    std::int64_t const entry = db_->lastInsertRowid();
    writeIndexRow(id.run(), id.subRun(), id.event(), entry);
    std::uint64_t bytes = 0;
    for (auto const& p : products) {
      insertProduct_->bind(1, entry)
          .bind(2, p.productId)
          .bind(3, crc32(p.bytes.data(), p.bytes.size()))
          .bindBlob(4, p.bytes.data(), p.bytes.size())
          .run();
      bytes += p.bytes.size();
    }
    ++events_;
    groupBytes_ += bytes;
    if (++groupEvents_ == 1) {
      groupStart_ = Clock::now();
      wake_.notify_all();
    }
    if (groupFull()) commitGroup();
  });
}

void DataFileWriter::writeRecord(std::string const& name, std::vector<unsigned char> const& bytes) {
  Lock lock(mutex_);
  usable();
  if (records_.count(name)) return;
  if (name.empty() || name.size() > datafile::kMaxNameBytes ||
      bytes.size() > datafile::kMaxRecordBytes - recordBytes_)
    throw cet::exception("FileWriteError")
        << "data file '" << path_ << "': file record '" << name.substr(0, 64) << "' of "
        << bytes.size() << " bytes has an empty name, a name longer than "
        << datafile::kMaxNameBytes << " bytes, or would take the file's records beyond "
        << datafile::kMaxRecordBytes << " bytes in all";
  guarded([&] {
    openGroup();
    sqlite::Statement s(*db_, "INSERT INTO FileRecords(name, checksum, data) VALUES(?, ?, ?)",
                        "writing file record '" + name + "'");
    s.bind(1, name).bind(2, crc32(bytes.data(), bytes.size()));
    s.bindBlob(3, bytes.data(), bytes.size()).run();
    groupBytes_ += bytes.size();
    records_.insert(name);
    recordBytes_ += bytes.size();
    endCall();
  });
}

void DataFileWriter::commit() {
  Lock lock(mutex_);
  usable();
  guarded([&] { commitGroup(); });
}

void DataFileWriter::close() {
  stopCommitThread();
  Lock lock(mutex_);
  if (!db_) return;
  if (!failure_) guarded([&] { commitGroup(); });
  insertEvent_.reset();
  insertProduct_.reset();
  insertIndex_.reset();
  db_->close();
  db_.reset();
  if (failure_ && !failureReported_) {
    failureReported_ = true;
    throw *failure_;
  }
}

}  // namespace art
