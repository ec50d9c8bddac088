// sqlite::Database and sqlite::Statement: thin owners of an SQLite
// connection and of its prepared statements for the data-file classes. Every
// SQLite failure becomes a cet::exception of the connection's category whose
// message names the file, what was being done and SQLite's reason. The column
// accessors check the stored type (and range) of each value before use: a
// file from outside may hold any type in any column.
//
// Callers keep a Database alive while statements prepared on it exist; one
// thread at a time.
#ifndef art_Framework_IO_Root_SQLite_h
#define art_Framework_IO_Root_SQLite_h

#include <cstddef>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace art {
namespace sqlite {

class Database {
 public:
  enum class Mode {
    Create,  // a new file; fails when one exists
    Write,   // an existing file, for reading and writing
    Read     // an existing file, never changed by queries (a journal left by
             // an interrupted writer is still rolled back when the file is
             // writable, as SQLite requires before reading)
  };
  // Opens path. category is the cet::exception category of every failure of
  // this connection ("FileOpenError" for the open itself). name: the file as
  // messages call it, when that is not path (a file set up under another
  // name before it gets its own).
  Database(std::string path, Mode mode, std::string category, std::string name = {});
  Database(Database const&) = delete;
  Database& operator=(Database const&) = delete;
  ~Database();

  std::string const& path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // Runs one or more statements without results; throws on failure,
  // describing the failure as happening "while <what>".
  void exec(std::string const& sql, std::string const& what);
  // The rowid of the last row inserted through this connection.
  std::int64_t lastInsertRowid() const;
  // Closes the connection; throws when SQLite cannot close it cleanly.
  void close();
  // Whether a transaction is open (SQLite ends one itself after some errors).
  bool inTransaction() const;
  // Rolls back the open transaction, if any, reporting nothing: used after
  // an error, which is the one to report.
  void rollback() noexcept;

  // Throws the connection's category: "data file '<name>': <what>: <reason>",
  // the reason being SQLite's message for rc.
  [[noreturn]] void fail(std::string const& what, int rc) const;
  // Throws the connection's category: "data file '<name>': <what>".
  [[noreturn]] void fail(std::string const& what) const;

 private:
  std::string path_;
  std::string name_;  // the file as messages call it
  std::string category_;
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  // Prepares sql; what names the statement's purpose in error messages.
  Statement(Database& db, char const* sql, std::string what);
  Statement(Statement const&) = delete;
  Statement& operator=(Statement const&) = delete;
  ~Statement();

  // Binds parameter i (from 1). Binding a null pointer with size 0 stores an
  // empty blob, not NULL.
  Statement& bind(int i, std::int64_t v);
  Statement& bind(int i, std::string const& v);
  Statement& bindBlob(int i, void const* data, std::size_t size);

  // Steps once: true when a row is ready, false when done. Throws on error
  // (after resetting the statement).
  bool step();
  // Steps a statement expected to produce no row.
  void run();
  // Makes the statement ready to run again (keeps no bindings).
  void reset();

  // Column accessors of the current row; each throws when the stored value
  // is not of the expected type. "what" names the value in the message.
  std::int64_t integer(int col, char const* what) const;
  // An integer in [lo, hi].
  std::int64_t integer(int col, char const* what, std::int64_t lo, std::int64_t hi) const;
  // Text of at most maxBytes bytes without NUL characters.
  std::string text(int col, char const* what, std::size_t maxBytes) const;
  // A blob (NULL is refused); the pointer stays valid until the next step or reset.
  struct Blob {
    unsigned char const* data;
    std::size_t size;
  };
  Blob blob(int col, char const* what) const;

 private:
  [[noreturn]] void badValue(char const* what, std::string const& why) const;

  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string what_;
};

// Runs a transaction: BEGIN on construction, COMMIT by commit(), ROLLBACK
// when destroyed without a commit (after an error).
class Transaction {
 public:
  Transaction(Database& db, std::string what);
  Transaction(Transaction const&) = delete;
  Transaction& operator=(Transaction const&) = delete;
  ~Transaction();
  void commit();

 private:
  Database& db_;
  std::string what_;
  bool open_ = true;
};

}  // namespace sqlite
}  // namespace art

#endif
