#include "art/Framework/IO/Root/SQLite.h"

#include "art/Framework/IO/Root/CoalescingVfs.h"

#include "cetlib/exception.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace art {
namespace sqlite {
namespace {

// How long a connection waits for another process's lock (a reader of a file
// being written, or the writer while someone reads) before failing.
constexpr int kBusyTimeoutMs = 10000;

// Creates path as an empty file, failing when something is there already:
// SQLite would otherwise open (and append to) an existing file.
void createEmpty(std::string const& path, std::string const& name) {
  // O_EXCL makes the existence check and the creation one step, so two jobs cannot both create the
  // file. SQLite takes the resulting empty file as an empty database.
  int const fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0)
    throw cet::exception("FileOpenError")
        << "data file '" << name << "' cannot be created: " << std::strerror(errno);
  ::close(fd);
}

// SQLite's reason for rc on db, with the system's own reason appended for
// an I/O failure ("disk I/O error (File too large)").
std::string reasonFor(sqlite3* db, int rc, std::string reason) {
  int const primary = rc & 0xFF;
  int const err = db ? sqlite3_system_errno(db) : 0;
  if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && err != 0)
    reason += std::string(" (") + std::strerror(err) + ")";
  return reason;
}

}  // namespace

Database::Database(std::string path, Mode mode, std::string category, std::string name)
    : path_(std::move(path)),
      name_(name.empty() ? path_ : std::move(name)),
      category_(std::move(category)) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (mode == Mode::Create) createEmpty(path_, name_);
  // Writers join SQLite's page writes into large ones (CoalescingVfs.h).
  char const* vfs = mode == Mode::Read ? nullptr : coalescingVfs();
  int const rc = sqlite3_open_v2(path_.c_str(), &db_, flags, vfs);
  if (rc != SQLITE_OK) {
    std::string const reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw cet::exception("FileOpenError")
        << "data file '" << name_ << "' cannot be opened: " << reason;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A file from outside must not run code through its schema, nor be
  // changed by accident.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  if (mode == Mode::Read) exec("PRAGMA query_only = ON; PRAGMA cell_size_check = ON", "opening it");
}

Database::~Database() {
  sqlite3_close_v2(db_);
}

std::int64_t Database::lastInsertRowid() const {
  return sqlite3_last_insert_rowid(db_);
}

void Database::close() {
  if (db_ == nullptr) return;
  // Unlike sqlite3_close_v2, this refuses while statements are unfinalized; db_ then stays set and
  // the destructor closes it.
  int const rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) fail("closing it", rc);
  db_ = nullptr;
}

bool Database::inTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

void Database::rollback() noexcept {
  if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::fail(std::string const& what, int rc) const {
  std::string reason = sqlite3_errstr(rc);
  if (db_ != nullptr && sqlite3_extended_errcode(db_) == rc) reason = sqlite3_errmsg(db_);
  throw cet::exception(category_) << "data file '" << name_ << "': error while " << what << ": "
                                  << reasonFor(db_, rc, reason);
}

void Database::fail(std::string const& what) const {
  throw cet::exception(category_) << "data file '" << name_ << "': " << what;
}

void Database::exec(std::string const& sql, std::string const& what) {
  char* msg = nullptr;
  int const rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return;
  std::string const reason = reasonFor(db_, rc, msg ? msg : sqlite3_errstr(rc));
  sqlite3_free(msg);
  throw cet::exception(category_) << "data file '" << name_ << "': error while " << what << ": "
                                  << reason;
}

Statement::Statement(Database& db, char const* sql, std::string what)
    : db_(db), what_(std::move(what)) {
  int const rc = sqlite3_prepare_v2(db_.handle(), sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) db_.fail(what_, rc);
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int i, std::int64_t v) {
  int const rc = sqlite3_bind_int64(stmt_, i, v);
  if (rc != SQLITE_OK) db_.fail(what_, rc);
  return *this;
}

Statement& Statement::bind(int i, std::string const& v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be passed.
  int const rc = sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) db_.fail(what_, rc);
  return *this;
}

Statement& Statement::bindBlob(int i, void const* data, std::size_t size) {
  // Binding a null pointer would store NULL, hence the zero-length blob. Other data is not copied:
  // the caller keeps it alive and unchanged until the statement has run and its bindings are
  // cleared.
  int const rc = size == 0 ? sqlite3_bind_zeroblob(stmt_, i, 0)
                           : sqlite3_bind_blob64(stmt_, i, data, size, SQLITE_STATIC);
  if (rc != SQLITE_OK) db_.fail(what_, rc);
  return *this;
}

bool Statement::step() {
  int const rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string const reason = reasonFor(db_.handle(), rc, sqlite3_errmsg(db_.handle()));
  sqlite3_reset(stmt_);
  db_.fail("error while " + what_ + ": " + reason);
}

void Statement::run() {
  if (step()) db_.fail(what_ + ": the statement gave a row where none was expected");
  reset();
}

void Statement::reset() {
  // The result is ignored because it only repeats the error of the last step. SQLite's reset keeps
  // bindings, so they are cleared separately; a parameter left unbound next time is NULL.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void Statement::badValue(char const* what, std::string const& why) const {
  db_.fail("while " + what_ + ": " + what + " " + why);
}

namespace {

char const* typeName(int t) {
  switch (t) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a floating-point number";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "NULL";
  }
}

}  // namespace

std::int64_t Statement::integer(int col, char const* what) const {
  // Checked first because sqlite3_column_int64 converts silently: the text '12abc' would read as
  // 12.
  int const t = sqlite3_column_type(stmt_, col);
  if (t != SQLITE_INTEGER) badValue(what, std::string("is ") + typeName(t) + ", not an integer");
  return sqlite3_column_int64(stmt_, col);
}

std::int64_t Statement::integer(int col, char const* what, std::int64_t lo, std::int64_t hi) const {
  std::int64_t const v = integer(col, what);
  if (v < lo || v > hi)
    badValue(what,
             std::to_string(v) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

std::string Statement::text(int col, char const* what, std::size_t maxBytes) const {
  int const t = sqlite3_column_type(stmt_, col);
  if (t != SQLITE_TEXT) badValue(what, std::string("is ") + typeName(t) + ", not text");
  auto const* p = reinterpret_cast<char const*>(sqlite3_column_text(stmt_, col));
  // Asked for after the text pointer, so that the count belongs to the UTF-8 form; it excludes the
  // terminator.
  std::size_t const n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col));
  if (n > maxBytes)
    badValue(what,
             "is " + std::to_string(n) + " bytes long, more than " + std::to_string(maxBytes));
  std::string s(p ? p : "", p ? n : 0);
  if (s.find('\0') != std::string::npos) badValue(what, "holds a NUL character");
  return s;
}

Statement::Blob Statement::blob(int col, char const* what) const {
  int const t = sqlite3_column_type(stmt_, col);
  if (t != SQLITE_BLOB) badValue(what, std::string("is ") + typeName(t) + ", not a blob");
  auto const* p = static_cast<unsigned char const*>(sqlite3_column_blob(stmt_, col));
  int const n = sqlite3_column_bytes(stmt_, col);
  // SQLite returns a null pointer for an empty blob too, so null is an error only when the size is
  // above 0.
  if (n < 0 || (n > 0 && p == nullptr))
    db_.fail(what_ + ": " + what + " cannot be read", SQLITE_NOMEM);
  return Blob{p, static_cast<std::size_t>(n)};
}

Transaction::Transaction(Database& db, std::string what) : db_(db), what_(std::move(what)) {
  // IMMEDIATE takes the write lock now, so a competing writer is met here, after the busy timeout,
  // and not midway through the work.
  db_.exec("BEGIN IMMEDIATE", "starting a transaction for " + what_);
}

Transaction::~Transaction() {
  if (open_) db_.rollback();
}

void Transaction::commit() {
  db_.exec("COMMIT", "committing " + what_);
  // Reached only when COMMIT succeeded; after a failed one open_ stays true and the destructor
  // rolls back.
  open_ = false;
}

}  // namespace sqlite
}  // namespace art
