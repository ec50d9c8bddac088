/*
 * Stores named objects as rows of an SQLite database, each with a class name, title, JSON text and
 * cycle number. The constructor either opens an existing file, checking its header, application id
 * and format version before listing its tables, or creates one with an empty Objects table. Both
 * paths set the flags that later calls depend on: read returns nothing without an Objects table,
 * and write refuses a file that was opened for reading. Problems with the file itself are reported
 * under the category FileOpenError.
 */
#include "ContainerFile.hh"

#include "art/Framework/IO/Root/DataFileFormat.h"
#include "art/Framework/IO/Root/SQLite.h"
#include "cetlib/exception.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace tarn::rootlayer {
namespace {

constexpr char kSQLiteMagic[] = "SQLite format 3";  // 16 bytes with its NUL
// Suffixes SQLite adds to the database path for its rollback journal, write-ahead log and
// shared-memory index.
constexpr char const* kSideFiles[] = {"-journal", "-wal", "-shm"};

// The category matters beyond the message: openExisting uses it to tell these errors from those
// raised while reading the database.
[[noreturn]] void cannotOpen(std::string const& path, std::string const& why) {
  throw cet::exception("FileOpenError") << "file '" << path << "' " << why;
}

// Checks, before SQLite sees the file, that it is a regular file that starts
// like an SQLite database, so that those cases get plain messages.
void checkExisting(std::string const& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    cannotOpen(path, std::string("cannot be opened: ") + std::strerror(errno));
  // Tested before the stream is opened, since opening a FIFO for reading would block until a
  // writer appears.
  if (!S_ISREG(st.st_mode)) cannotOpen(path, "is not a regular file");
  char head[sizeof kSQLiteMagic] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) cannotOpen(path, "cannot be opened for reading");
  in.read(head, sizeof head);
  // The count test catches empty and short files: 10 bytes read instead of 16 is a rejection,
  // whatever they contain.
  if (in.gcount() != static_cast<std::streamsize>(sizeof head) ||
      std::memcmp(head, kSQLiteMagic, sizeof head) != 0)
    cannotOpen(path, "is not a ROOT file (neither in ROOT's format nor an SQLite container)");
}

// The name is pasted into the SQL because SQLite takes no bound parameter there, so pass only
// fixed names, as openExisting does.
std::int64_t pragma(art::sqlite::Database& db, char const* name) {
  art::sqlite::Statement s(db, (std::string("PRAGMA ") + name).c_str(),
                           std::string("reading the file's ") + name);
  if (!s.step()) db.fail(std::string("the file has no ") + name);
  return s.integer(0, name);
}

// Removes path and the journal files SQLite may have left beside it; a
// directory is refused.
void removeOld(std::string const& path) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link to a directory is not refused here; unlink
  // then removes the link and leaves its target alone.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    cannotOpen(path, "cannot be created: it is a directory");
  // The side files must go too: SQLite could take a leftover journal as belonging to the new
  // database of the same name. They are usually absent, hence ENOENT is accepted.
  for (std::string const& p :
       {path, path + kSideFiles[0], path + kSideFiles[1], path + kSideFiles[2]}) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
      cannotOpen(path, "cannot be replaced: removing '" + p + "' failed: " + std::strerror(errno));
  }
}

}  // namespace

// The body must use path_, since path has been moved from.
ContainerFile::ContainerFile(std::string path, Mode mode) : path_(std::move(path)) {
  if (path_.empty()) cannotOpen(path_, "has no name");
  if (mode == Mode::Read) {
    openExisting();
  } else {
    create(mode);
  }
}

ContainerFile::~ContainerFile() = default;

void ContainerFile::openExisting() {
  checkExisting(path_);
  db_ = std::make_unique<art::sqlite::Database>(path_, art::sqlite::Database::Mode::Read,
                                                "FileReadError");
  // The checks inside this block throw FileOpenError themselves, and the handler passes those on
  // unchanged; any other cet::exception is reported as damage.
  try {
    std::int64_t const id = pragma(*db_, "application_id");
    if (id != art::datafile::kApplicationId)
      cannotOpen(path_, "is not a ROOT file (an SQLite database of another kind, application_id " +
                            std::to_string(id) + ")");
    std::int64_t const version = pragma(*db_, "user_version");
    // Only an exact match is accepted, so older versions are refused as well as newer ones.
    if (version != art::datafile::kFormatVersion)
      cannotOpen(path_, "has container format version " + std::to_string(version) +
                            "; this program reads version " +
                            std::to_string(art::datafile::kFormatVersion));
    readTableList();
  } catch (cet::exception const& e) {
    // A file SQLite cannot read at all is not a container either.
    if (e.category() == "FileOpenError") throw;
    cannotOpen(path_, "is damaged: " + e.explain_self());
  }
}

void ContainerFile::create(Mode mode) {
  if (mode == Mode::Recreate) {
    removeOld(path_);
  } else {
    struct stat st;
    // With lstat even a dangling symbolic link counts as existing.
    if (::lstat(path_.c_str(), &st) == 0) cannotOpen(path_, "already exists");
  }
  db_ = std::make_unique<art::sqlite::Database>(path_, art::sqlite::Database::Mode::Create,
                                                "FileWriteError");
  try {
    db_->exec("PRAGMA application_id = " + std::to_string(art::datafile::kApplicationId) +
                  "; PRAGMA user_version = " + std::to_string(art::datafile::kFormatVersion) +
                  ";"
                  "CREATE TABLE Objects("
                  "  name TEXT NOT NULL,"
                  "  cycle INTEGER NOT NULL,"
                  "  class_name TEXT NOT NULL,"
                  "  title TEXT NOT NULL,"
                  "  json TEXT NOT NULL,"
                  "  PRIMARY KEY(name, cycle)) STRICT",
              "creating the container");
  } catch (...) {
    // The database is released before its file is unlinked, so no half-made container stays
    // behind; the original exception then continues to the caller.
    db_.reset();
    ::unlink(path_.c_str());
    throw;
  }
  writable_ = true;
  hasObjects_ = true;
}

// A container without an Objects table is still accepted; the flag just stays unset.
void ContainerFile::readTableList() {
  art::sqlite::Statement s(*db_, "SELECT name FROM sqlite_master WHERE type = 'table'",
                           "listing the tables");
  while (s.step()) {
    std::string const name = s.text(0, "table name", kMaxNameBytes);
    if (name == "Objects") hasObjects_ = true;
    if (name == "FileIndex") hasFileIndex_ = true;
  }
}

// A positive cycle selects exactly that one; zero or a negative value selects the highest. With
// cycles 1, 2 and 3 stored, 2 gives the second and 0 gives the third. The primary key allows one
// row per name and cycle, so a single step is enough.
std::optional<ContainerFile::StoredObject> ContainerFile::read(std::string const& name,
                                                               std::int64_t cycle) {
  if (!hasObjects_) return std::nullopt;
  art::sqlite::Statement s(*db_,
                           cycle > 0 ? "SELECT cycle, class_name, title, json FROM Objects "
                                       "WHERE name = ? AND cycle = ?"
                                     : "SELECT cycle, class_name, title, json FROM Objects "
                                       "WHERE name = ? ORDER BY cycle DESC LIMIT 1",
                           "reading object '" + name + "'");
  s.bind(1, name);
  if (cycle > 0) s.bind(2, cycle);
  if (!s.step()) return std::nullopt;
  StoredObject o;
  o.name = name;
  o.cycle = s.integer(0, "cycle", 1, INT32_MAX);
  o.className = s.text(1, "class name", kMaxNameBytes);
  o.title = s.text(2, "title", kMaxTitleBytes);
  o.json = s.text(3, "JSON form", SIZE_MAX);
  return o;
}

std::int64_t ContainerFile::write(std::string const& name, std::string const& className,
                                  std::string const& title, std::string const& json,
                                  bool overwrite) {
  if (!writable_) db_->fail("writing object '" + name + "': the file is open for reading only");
  // Removal, numbering and insertion share one transaction, so the old cycles are not given up
  // before the new row is in place.
  art::sqlite::Transaction t(*db_, "writing object '" + name + "'");
  if (overwrite) {
    art::sqlite::Statement del(*db_, "DELETE FROM Objects WHERE name = ?",
                               "removing the cycles of '" + name + "'");
    del.bind(1, name).run();
  }
  std::int64_t cycle = 1;
  {
    // MAX over no rows is NULL, which COALESCE turns into 0, so a new name starts at cycle 1.
    // After cycles 1 to 3 the next is 4, or 1 again with overwrite, because the rows are already
    // deleted. The upper bound of INT32_MAX - 1 keeps the sum within the range that read accepts.
    art::sqlite::Statement last(*db_, "SELECT COALESCE(MAX(cycle), 0) FROM Objects WHERE name = ?",
                                "finding the last cycle of '" + name + "'");
    last.bind(1, name);
    if (last.step()) cycle = last.integer(0, "cycle", 0, INT32_MAX - 1) + 1;
  }
  art::sqlite::Statement ins(
      *db_, "INSERT INTO Objects(name, cycle, class_name, title, json) VALUES(?, ?, ?, ?, ?)",
      "writing object '" + name + "'");
  ins.bind(1, name).bind(2, cycle).bind(3, className).bind(4, title).bind(5, json).run();
  t.commit();
  return cycle;
}

void ContainerFile::close() {
  if (db_) db_->close();
}

}  // namespace tarn::rootlayer
