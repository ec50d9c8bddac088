// tarn::db::interface: the connection to the conditions database (PostgreSQL)
// and the operations art modules use on it. The connection is lazy: nothing
// touches the server until the first operation. Every operation runs in its
// own transaction (a `work`), and all transactions of the process are
// serialised by one class-wide mutex, so callers must not call an operation
// while they hold a transaction of their own (that would wait forever).
//
// Table layout the operations rely on (the calib.* tables have it):
//   "entry"    a key that grows with every insertion (bigserial),
//   "run"      the first run the entry applies to,
//   "inserted" the time the entry was inserted,
//   and the payload columns (for example "r", one value per global channel).
//
// Safety: table and column names reach the server only as quoted identifiers
// (a schema-qualified name is split at each dot and every part is quoted);
// values only as statement parameters. query() is the one exception: it runs
// the caller's own SQL text, by design.
//
// Failures: connecting and querying throw tarn::db::error (a
// std::runtime_error) or libpqxx's own errors (std::runtime_error as well);
// connection errors never contain the password.
//
// Reconnection: a connection that was open and turns out broken (the server
// was restarted, or dropped the client) is closed and made again, and the
// operation runs once more; only when that fails too is the error reported.
// A connection that never opened is not retried. Retrying cannot apply a
// change twice: a statement whose connection broke was never committed (a
// connection lost during the commit itself is libpqxx's in_doubt_error, which
// is reported as it is).
#ifndef tarndaq_online_ArtServices_tarndb_interface_hh
#define tarndaq_online_ArtServices_tarndb_interface_hh

#include "tarndaq/online/ArtServices/tarndb_result.hh"

#include <pqxx/connection>
#include <pqxx/transaction>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {
namespace db {

// A failure to connect, a refused argument or a statement that failed.
class error : public std::runtime_error {
 public:
  explicit error(std::string const& what) : std::runtime_error(what) {}
};

// The server could not be reached, or the connection broke as a transaction
// began.
class connection_error : public error {
 public:
  explicit connection_error(std::string const& what) : error(what) {}
};

class interface {
 public:
  using connection = pqxx::lazyconnection;

  // One database transaction. Construction waits for the class-wide mutex
  // and holds it until destruction, so at most one transaction is open in
  // the process at a time; keep at most one alive per thread.
  class work {
   public:
    // Opens a transaction on c (connecting c first when it is not yet
    // connected). autocommit: the destructor commits what has not been
    // committed, unless an exception is unwinding the stack; otherwise the
    // destructor rolls back. A failed automatic commit is logged (the
    // destructor cannot throw): call commit() to see the error.
    work(connection& c, bool autocommit);
    ~work();
    work(work const&) = delete;
    work& operator=(work const&) = delete;

    // Runs one SQL text (the caller's own) and returns its rows; throws a
    // std::runtime_error when the statement fails (the transaction is then
    // unusable: it rolls back).
    result exec(std::string const& sql);
    // Runs SQL with $1, $2, ... bound to params (an empty optional is NULL).
    result exec(std::string const& sql, std::vector<std::optional<std::string>> const& params);
    // Quotes a (possibly schema-qualified) table or column name: each part
    // between dots becomes a quoted identifier. Throws tarn::db::error for an
    // empty name or an empty part.
    std::string quote_name(std::string const& name);
    // Commits the transaction; throws when the commit fails.
    void commit();

   private:
    friend class interface;
    // Closes c while no transaction is open (holding mutex_), so that its next
    // use connects again.
    static void reconnect(connection& c);
    // Locks mutex_ before the transaction begins (see the constructor); a
    // mutex that cannot be locked ends the process.
    static connection& lock(connection& c) noexcept;
    result convert(pqxx::result const& r, std::string const& sql);

    pqxx::work w_;
    std::lock_guard<std::mutex> lk_;
    bool autocommit_;
    bool done_ = false;
    int unwinding_;

    static std::mutex mutex_;
  };

  // Sets up a lazy connection; nothing is sent until the first operation.
  // hostname is a host name or address, optionally followed by ":port"
  // ("127.0.0.1:5433", "[::1]:5433"); without a port libpq's default applies
  // (PGPORT, else 5432). Values may hold any characters: they are quoted into
  // the connection settings, never spliced.
  interface(std::string const& hostname, std::string const& database, std::string const& user,
            std::string const& password);
  virtual ~interface();
  interface(interface const&) = delete;
  interface& operator=(interface const&) = delete;

  // The run number run-dependent lookups refer to; -1 before the first run.
  int current_run() const { return current_run_; }
  void set_current_run(int run) { current_run_ = run; }

  // The newest entry of table as row 0 (an empty result when the table is
  // empty), with table_name() set to table. order_column empty: newest by
  // "inserted", then by "entry"; otherwise the entry with the greatest value
  // of that column.
  result latest(std::string const& table, std::string const& order_column);
  // The greatest run number any entry of table applies from, read from
  // run_column ("run" when empty); -1 when the table has no entry.
  int latest_run(std::string const& table, std::string const& run_column);
  // The entry valid for current_run(): among entries whose run_column ("run"
  // when empty) is at most the current run, the one of the greatest run, the
  // newest of those ("entry"). An empty result when none applies (as before
  // the first run, when the current run is -1).
  result current(std::string const& table, std::string const& run_column);
  // Inserts every row of rows into table (table empty: rows.table_name())
  // in one committed transaction: each column of rows becomes a column of
  // the insert, each cell text a parameter (a NULL cell is NULL; an array
  // cell's text is its array literal, e.g. "{1.5,2}"). Columns left out take
  // their defaults (entry, inserted). Returns the inserted rows as stored.
  result insert(result const& rows, std::string const& table);
  // Runs the caller's own SQL text as given, in one transaction committed
  // when commit is true and rolled back otherwise. Never pass text from
  // outside the program: nothing in it is quoted.
  result query(std::string const& sql, bool commit);
  // A transaction of the caller's own (see work). Release it before calling
  // any other operation. Only its opening is retried on a broken connection;
  // a statement of the caller's that finds the connection broken throws
  // pqxx::broken_connection, and the next operation connects again.
  std::unique_ptr<work> transaction(bool autocommit);

 private:
  // A transaction, with connection failures rethrown as connection_error
  // naming host, port, database and user only.
  std::unique_ptr<work> open(bool autocommit);
  // Runs op(); when it fails on a connection that had been open before,
  // connects again and runs op() once more (see "Reconnection" above).
  template <class Op>
  auto retried(Op op) -> decltype(op());
  // insert() after its checks: one attempt in a transaction of its own.
  result insertRows(result const& rows, std::string const& name);

  std::unique_ptr<connection> c_;
  int current_run_;
  // Whether a transaction has ever been opened: only then is a connection
  // failure taken for a broken connection worth making again.
  bool opened_ = false;

  std::string host_;
  std::string port_;
  std::string database_;
  std::string user_;
  std::string password_;
};

}  // namespace db
}  // namespace tarn

#endif
