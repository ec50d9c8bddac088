// tarn::db::interface and its transactions on libpqxx.
#include "tarndaq/online/ArtServices/tarndb_interface.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"

#include <pqxx/pqxx>

#include <exception>
#include <set>

namespace tarn {
namespace db {

namespace {

// One connection setting as libpq reads it: keyword='value' with quotes and
// backslashes escaped, so that no value can add settings of its own.
std::string setting(std::string const& keyword, std::string const& value) {
  // An empty value leaves the keyword out altogether, so libpq applies its own default for it.
  if (value.empty()) return {};
  std::string s = keyword + "='";
  for (char ch : value) {
    // For example, the value a'b\c for password gives password='a\'b\\c' and a trailing space that
    // separates it from the next setting.
    if (ch == '\'' || ch == '\\') s += '\\';
    s += ch;
  }
  return s + "' ";
}

bool allDigits(std::string const& s) {
  // An empty text does not count as digits, so "host:" is not split and keeps its colon.
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Splits "host", "host:port" or "[v6address]:port" into host and port.
void splitHost(std::string const& hostname, std::string& host, std::string& port) {
  // The whole text is the host until a known form is recognised; a malformed one, such as "[::1"
  // or "host:abc", stays as it is and is left for the connection attempt to reject.
  host = hostname;
  port.clear();
  if (!hostname.empty() && hostname.front() == '[') {
    auto const close = hostname.find(']');
    if (close == std::string::npos) return;
    // For "[::1]:5433" close is 4 and rest is ":5433", which gives host "::1" and port "5433"; for
    // "[::1]" rest is empty and the port stays empty.
    std::string const rest = hostname.substr(close + 1);
    if (rest.empty() || (rest.front() == ':' && allDigits(rest.substr(1)))) {
      host = hostname.substr(1, close - 1);
      if (!rest.empty()) port = rest.substr(1);
    }
    return;
  }
  auto const colon = hostname.find(':');
  // Exactly one colon followed by digits marks a port. A second colon means a bare IPv6 address,
  // so "::1" remains a host in full.
  if (colon != std::string::npos && hostname.find(':', colon + 1) == std::string::npos &&
      allDigits(hostname.substr(colon + 1))) {
    host = hostname.substr(0, colon);
    port = hostname.substr(colon + 1);
  }
}

// Skips the "[1:3]=" bounds that prefix an array whose lower bound is not 1.
char const* arrayBody(char const* text) {
  if (*text != '[') return text;
  // "[0:2]={1,2,3}" becomes "{1,2,3}"; a text without '=' comes back unchanged.
  for (char const* p = text; *p; ++p)
    if (*p == '=') return p + 1;
  return text;
}

// The members of an array text, multi-dimensional arrays row by row; a NULL
// member becomes an empty text in its place.
template <class Parser>
result::elements_type arrayElements(Parser parser) {
  result::elements_type elements;
  // The parser also reports where each nested row starts and ends; the default case skips these,
  // so {{1,2},{3,NULL}} flattens to "1", "2", "3" and "".
  for (;;) {
    auto step = parser.get_next();
    switch (step.first) {
      case pqxx::array_parser::done:
        return elements;
      case pqxx::array_parser::null_value:
        elements.emplace_back();
        break;
      case pqxx::array_parser::string_value:
        elements.push_back(std::move(step.second));
        break;
      default:
        break;
    }
  }
}

// Empty parts are kept, so that quote_name() can refuse them: "a..b" gives "a", "" and "b", and an
// empty name gives one empty part.
std::vector<std::string> nameParts(std::string const& name) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto const dot = name.find('.', start);
    // Without a further dot the count is far larger than the text, and substr cuts it to the rest
    // of the name.
    parts.push_back(name.substr(start, dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

std::mutex interface::work::mutex_;

// ---- work ----

void interface::work::reconnect(connection& c) {
  // Waits until no transaction is open on any interface. The calling thread must have released its
  // own work first, since the mutex is not recursive.
  std::lock_guard<std::mutex> lk(mutex_);
  c.disconnect();
}

// Called in the initialiser of w_, the first member to be made; lk_ follows it and merely adopts
// the mutex already locked here.
interface::connection& interface::work::lock(connection& c) noexcept {
  mutex_.lock();
  return c;
}

// The mutex is taken before the transaction begins; if beginning fails the
// lock guard was never made, so the handler releases the mutex itself.
interface::work::work(connection& c, bool autocommit) try
    : w_(lock(c)),
      lk_(mutex_, std::adopt_lock),
      autocommit_(autocommit),
      unwinding_(std::uncaught_exceptions()) {
} catch (...) {
  // A constructor's handler rethrows by itself when it ends, so open() still receives the original
  // exception.
  mutex_.unlock();
}

// Ends the transaction here, while the mutex is still held: members are
// destroyed in reverse order, so the lock would otherwise go before w_.
interface::work::~work() {
  if (done_) return;
  // Compares with the count taken at construction instead of with zero, so a work opened and
  // closed inside a destructor during unwinding (count 1 both times) still commits, while an
  // exception thrown since then leads to the rollback.
  if (autocommit_ && std::uncaught_exceptions() == unwinding_) {
    try {
      w_.commit();
    } catch (std::exception const& e) {
      mf::LogError("DBInterface") << "automatic commit failed: " << e.what();
    }
    return;
  }
  try {
    w_.abort();
  } catch (std::exception const& e) {
    mf::LogError("DBInterface") << "rollback failed: " << e.what();
  }
}

result interface::work::exec(std::string const& sql) {
  return convert(w_.exec(sql), sql);
}

result interface::work::exec(std::string const& sql,
                             std::vector<std::optional<std::string>> const& params) {
  // Holds pointers into the strings of params, which must stay unchanged until the statement has
  // run. A null pointer is sent as NULL, while an empty string stays an empty text.
  std::vector<char const*> values;
  values.reserve(params.size());
  for (auto const& p : params) values.push_back(p ? p->c_str() : nullptr);
  return convert(w_.exec_params(sql, pqxx::prepare::make_dynamic_params(values)), sql);
}

std::string interface::work::quote_name(std::string const& name) {
  std::string quoted;
  for (auto const& part : nameParts(name)) {
    if (part.empty()) throw error("bad table or column name \"" + name + "\": empty part");
    if (!quoted.empty()) quoted += '.';
    // Quoting part by part turns calib.pmt_geometry into "calib"."pmt_geometry"; quoted as a whole
    // it would name a single table with a dot in its name.
    quoted += w_.quote_name(part);
  }
  return quoted;
}

void interface::work::commit() {
  // Set before the commit, so that the destructor does not try to end the transaction a second
  // time when the commit throws.
  done_ = true;
  w_.commit();
}

result interface::work::convert(pqxx::result const& r, std::string const& sql) {
  // Which columns hold arrays: asked of the catalogue, only for columns where
  // some value looks like one.
  std::set<pqxx::oid> candidates;
  // An array's text starts with '{' or with '[' when it carries bounds, so a column without such a
  // value needs no lookup. One match is enough for a column, hence the break.
  for (pqxx::row::size_type c = 0; c < r.columns(); ++c)
    for (auto const& row : r) {
      auto const f = row[c];
      if (!f.is_null() && (f.c_str()[0] == '{' || f.c_str()[0] == '[')) {
        candidates.insert(r.column_type(c));
        break;
      }
    }
  std::set<pqxx::oid> arrays;
  // A plain text column may also hold "{x}", so the first character alone proves nothing. The
  // lookup runs in the same transaction, and only numeric type ids are put into its text.
  if (!candidates.empty()) {
    std::string list;
    for (auto oid : candidates) list += (list.empty() ? "" : ",") + std::to_string(oid);
    for (auto const& row : w_.exec("SELECT oid FROM pg_catalog.pg_type WHERE typcategory = 'A' "
                                   "AND oid IN (" +
                                   list + ")"))
      arrays.insert(row[0].as<pqxx::oid>());
  }

  result out(sql);
  for (pqxx::row::size_type c = 0; c < r.columns(); ++c) {
    std::string const name = r.column_name(c);
    // Cells are stored by column name, so two columns of one name, as in a join selecting a.run
    // and b.run, would run together; the statement has to rename one with AS.
    if (out.cells().count(name))
      throw error("the result of \"" + sql + "\" has two columns named \"" + name + "\"");
    out.add_column(name);
    // Decides how many elements a cell has: NULL goes through add_null, a plain value has its own
    // text as its single element, and the array {1.5,2} keeps that text and has the elements "1.5"
    // and "2".
    bool const isArray = arrays.count(r.column_type(c)) > 0;
    for (auto const& row : r) {
      auto const f = row[c];
      if (f.is_null())
        out.add_null(name);
      else if (!isArray)
        out.add_cell(name, f.c_str(), {f.c_str()});
      else if (f.c_str()[0] == '[')
        out.add_cell(name, f.c_str(), arrayElements(pqxx::array_parser(arrayBody(f.c_str()))));
      else
        out.add_cell(name, f.c_str(), arrayElements(f.as_array()));
    }
  }
  return out;
}

// ---- interface ----

interface::interface(std::string const& hostname, std::string const& database,
                     std::string const& user, std::string const& password)
    : current_run_(-1), database_(database), user_(user), password_(password) {
  splitHost(hostname, host_, port_);
  std::string const options = setting("host", host_) + setting("port", port_) +
                              setting("dbname", database_) + setting("user", user_) +
                              setting("password", password_) + "connect_timeout='10' " +
                              "application_name='tarndaq'";
  // The settings are only stored at this point; a wrong host or password shows up in open(), at
  // the first operation.
  c_ = std::make_unique<connection>(options);
}

interface::~interface() = default;

std::unique_ptr<interface::work> interface::open(bool autocommit) {
  try {
    auto w = std::make_unique<work>(*c_, autocommit);
    // Reached only when the connection is up and the transaction has begun. It is never reset, and
    // retried() uses it to tell a broken connection from one that never worked.
    opened_ = true;
    return w;
  } catch (pqxx::failure const& e) {
    std::string reason = e.what();
    // An empty password would match at every position and the loop would not end. Searching on
    // from at + 8, past the eight asterisks just written, likewise keeps a password made of
    // asterisks from matching its own mask.
    if (!password_.empty())
      for (auto at = reason.find(password_); at != std::string::npos;
           at = reason.find(password_, at + 8))
        reason.replace(at, password_.size(), "********");
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    throw connection_error("cannot connect to the conditions database \"" + database_ + "\" on " +
                           (host_.empty() ? std::string("the local socket") : host_) + " port " +
                           (port_.empty() ? std::string("(default)") : port_) + " as user \"" +
                           user_ + "\": " + reason);
  }
}

// op may run twice, so it has to open its transaction itself and build all its state anew. Other
// exceptions, such as an SQL error, pass straight through without a second run.
template <class Op>
auto interface::retried(Op op) -> decltype(op()) {
  try {
    return op();
  } catch (connection_error const&) {
    // This type comes from open(); pqxx::broken_connection below comes from a statement that lost
    // the connection after its transaction had begun.
    if (!opened_) throw;
  } catch (pqxx::broken_connection const&) {
    if (!opened_) throw;
  }
  mf::LogWarning("DBInterface") << "the connection to the conditions database \"" << database_
                                << "\" broke; connecting again";
  // Unwinding has already destroyed the work that op had opened, so the mutex is free for
  // reconnect() to take.
  work::reconnect(*c_);
  return op();
}

result interface::latest(std::string const& table, std::string const& order_column) {
  return retried([&] {
    auto w = open(false);
    // In the default order "entry" decides between rows with equal "inserted" times. PostgreSQL
    // sorts NULL first in descending order, so without NULLS LAST a row lacking a value in
    // order_column would be taken as the newest.
    std::string const order =
        order_column.empty()
            ? w->quote_name("inserted") + " DESC, " + w->quote_name("entry") + " DESC"
            : w->quote_name(order_column) + " DESC NULLS LAST";
    result r = w->exec("SELECT * FROM " + w->quote_name(table) + " ORDER BY " + order + " LIMIT 1");
    // With the table name attached, the result can be handed to insert() without naming a table.
    return r.set_table_name(table);
  });
}

int interface::latest_run(std::string const& table, std::string const& run_column) {
  result r = retried([&] {
    auto w = open(false);
    // The result column is always called run, whatever run_column is, so the code after the query
    // can read it under a fixed name.
    std::string const column = w->quote_name(run_column.empty() ? "run" : run_column);
    return w->exec("SELECT max(" + column + ") AS run FROM " + w->quote_name(table));
  });
  // max() over an empty table still returns one row, holding NULL; that cell has no elements,
  // which tells it apart from run 0.
  if (r.cell_elements("run", 0) == 0) return -1;
  return r.set_table_name(table).get<int>("run", 0, 0);
}

result interface::current(std::string const& table, std::string const& run_column) {
  return retried([&] {
    auto w = open(false);
    std::string const column = w->quote_name(run_column.empty() ? "run" : run_column);
    // With current run 12 and entries for runs 5, 10, 10 and 20, the filter drops 20 and the order
    // picks the run 10 entry with the greater "entry".
    result r =
        w->exec("SELECT * FROM " + w->quote_name(table) + " WHERE " + column + " <= $1 ORDER BY " +
                    column + " DESC, " + w->quote_name("entry") + " DESC LIMIT 1",
                {std::to_string(current_run_)});
    return r.set_table_name(table);
  });
}

result interface::insert(result const& rows, std::string const& table) {
  std::string const name = table.empty() ? rows.table_name() : table;
  // The arguments are checked before retried(), so a bad call fails without touching the server.
  if (name.empty()) throw error("insert: no table named, and the rows carry no table name");
  if (rows.columns() == 0 || rows.empty())
    throw error("insert into " + name + ": no rows to insert");
  return retried([&] { return insertRows(rows, name); });
}

result interface::insertRows(result const& rows, std::string const& name) {
  auto w = open(false);
  std::string columns;
  for (auto const& c : rows.cells()) {
    // Every column must have rows() cells, because the value loop below indexes each column with
    // the same i.
    if (c.second.size() != rows.rows())
      throw error("insert into " + name + ": column \"" + c.first + "\" has " +
                  std::to_string(c.second.size()) + " rows, not " + std::to_string(rows.rows()));
    columns += (columns.empty() ? "" : ", ") + w->quote_name(c.first);
  }
  std::vector<std::optional<std::string>> params;
  std::string values;
  // Two columns and two rows give "($1, $2), ($3, $4)". The inner loop visits the columns in the
  // same order as the loop that built the column list, which is what pairs each value with its
  // column.
  for (std::size_t i = 0; i < rows.rows(); ++i) {
    values += i ? ", (" : "(";
    bool first = true;
    for (auto const& c : rows.cells()) {
      auto const& cell = c.second[i];
      // An empty text alone is not NULL: convert() gives such a cell one empty element, whereas a
      // NULL cell has neither text nor elements.
      bool const null = cell.first.empty() && cell.second.empty();
      params.push_back(null ? std::nullopt : std::optional<std::string>(cell.first));
      values += (first ? "$" : ", $") + std::to_string(params.size());
      first = false;
    }
    values += ")";
  }
  result r = w->exec(
      "INSERT INTO " + w->quote_name(name) + " (" + columns + ") VALUES " + values + " RETURNING *",
      params);
  // Commits before returning, so a caller that receives rows knows they are stored; a failed
  // commit throws instead.
  w->commit();
  return r.set_table_name(name);
}

result interface::query(std::string const& sql, bool commit) {
  return retried([&] {
    auto w = open(false);
    result r = w->exec(sql);
    // Without this call the destructor of w rolls back, so changes made by the statement are lost
    // although its rows are returned.
    if (commit) w->commit();
    return r;
  });
}

std::unique_ptr<interface::work> interface::transaction(bool autocommit) {
  // The returned work keeps the class-wide mutex locked after this call ends, until the caller
  // destroys it.
  return retried([&] { return open(autocommit); });
}

}  // namespace db
}  // namespace tarn
