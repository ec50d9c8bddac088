// tarn::db::interface against the real conditions database: the seed entry,
// array cells, newest and per-run entries, transactions, hostile names and
// connection failures. Each test works in a schema of its own (t_<pid>) and
// leaves the seeded calib tables as they are.
#include "tarndaq/online/ArtServices/tarndb_interface.hh"

#include "test/TestDatabase.hh"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <typeinfo>

namespace {

using tarntest::closedPort;

using tarn::db::result;

// Returns the message of the std::runtime_error that f throws, or "no error" when f returns
// normally, so a call that wrongly succeeds fails the caller's text checks instead of passing
// unnoticed. An exception of another type passes through to the test framework.
std::string errorText(std::function<void()> const& f) {
  try {
    f();
  } catch (std::runtime_error const& e) {
    return e.what();
  }
  return "no error";
}

class DBInterfaceTest : public ::testing::Test {
 protected:
  // testDatabase() throws when no server is configured, which fails the test before dbi_ is set;
  // TearDown still runs then, hence its null check.
  void SetUp() override {
    db_ = tarntest::testDatabase();
    dbi_ =
        std::make_unique<tarn::db::interface>(db_.hostname(), db_.database, db_.user, db_.password);
    // The schema name repeats for the tests of one process, so a schema left by an earlier test is
    // dropped before it is created. LIKE ... INCLUDING ALL copies defaults and constraints as well
    // as columns. The true argument commits; without it the schema would be gone once the query's
    // transaction ended.
    dbi_->query("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_ +
                    "; CREATE TABLE " + table_ + " (LIKE calib.pmt_geometry INCLUDING ALL)",
                true);
  }
  void TearDown() override {
    if (dbi_) dbi_->query("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE", true);
  }

  // One row of the test table: run, array text and an optional comment.
  static result row(int run, std::string const& r,
                    std::optional<std::string> comment = std::nullopt) {
    result x;
    x.add_cell("run", std::to_string(run), {std::to_string(run)});
    // The array travels as its text with no elements: the server parses "{4,5,6}", and reading the
    // row back then gives three elements.
    x.add_cell("r", r, {});
    if (comment)
      x.add_cell("comment", *comment, {*comment});
    else
      x.add_null("comment");
    return x;
  }

  // Collects the "run" values in row order. A NULL run has no element 0, so get would throw rather
  // than yield an empty entry.
  std::vector<std::string> runs(std::string const& sql) {
    result const r = dbi_->query(sql, false);
    std::vector<std::string> v;
    for (std::size_t i = 0; i < r.rows(); ++i) v.push_back(r.get<std::string>("run", i, 0));
    return v;
  }

  tarntest::TestDatabase db_;
  std::unique_ptr<tarn::db::interface> dbi_;
  std::string const schema_ = "t_" + std::to_string(getpid());
  // Built from schema_, so it must stay declared after it: members are initialized in declaration
  // order.
  std::string const table_ = schema_ + ".geo";
};

TEST_F(DBInterfaceTest, SeedGeometryIsTheLatestEntry) {
  result const r = dbi_->latest("calib.pmt_geometry", "");
  ASSERT_EQ(r.rows(), 1u);
  EXPECT_EQ(r.table_name(), "calib.pmt_geometry");
  ASSERT_EQ(r.cell_elements("r", 0), 40u);
  // The sign carries the meaning here: channels 0 to 37 must not be negative, 38 and 39 must be.
  for (std::size_t ch = 0; ch < 40; ++ch)
    EXPECT_EQ(r.get<float>("r", 0, ch) < 0, ch >= 38) << "channel " << ch;
  EXPECT_EQ(r.get<int>("run", 0, 0), 0);

  // The expected text is taken from boost itself, so the test does not depend on how the library
  // words or prints the type names.
  std::string const cast = boost::bad_lexical_cast(typeid(std::string), typeid(float)).what();
  // With 40 elements the last index is 39, so 40 is the first one out of range. An unknown column
  // reports the same error as a bad index, while "comment" has an element 0 that is no number and
  // so gets as far as the cast.
  struct Case {
    std::string column;
    std::size_t element;
    std::string expected;
  } const cases[] = {
      {"r", 40, "no cell (r,0,40) in table calib.pmt_geometry"},
      {"r", 41, "no cell (r,0,41) in table calib.pmt_geometry"},
      {"nope", 0, "no cell (nope,0,0) in table calib.pmt_geometry"},
      {"comment", 0, "bad cast in (comment,0,0) in table calib.pmt_geometry: " + cast},
  };
  for (auto const& c : cases) {
    try {
      r.get<float>(c.column, 0, c.element);
      ADD_FAILURE() << "no error for " << c.expected;
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "dbi::get");
      EXPECT_EQ(e.explain_self(), c.expected);
    }
  }
}

TEST_F(DBInterfaceTest, ArrayCellsBecomeElements) {
  // The column's type, not its text, decides whether a cell is split: '{x}'::text stays one
  // element "{x}". A NULL member and "" both read as empty text, but the quoted "NULL" stays a
  // word. Nested arrays flatten to 1, 2, 3, 4, and a lower bound of 0 does not shift the element
  // indexes.
  struct Case {
    std::string sql;
    std::vector<std::string> elements;
  } const cases[] = {
      {R"(SELECT '{"a,b","c\"d","e\\f",NULL,"NULL",""," sp ","{x}"}'::text[] AS a)",
       {"a,b", "c\"d", "e\\f", "", "NULL", "", " sp ", "{x}"}},
      {R"(SELECT ARRAY['ü,"', 'ß']::text[] AS a)", {"ü,\"", "ß"}},
      {"SELECT '{}'::real[] AS a", {}},
      {"SELECT ARRAY[1.5, NULL, -2]::real[] AS a", {"1.5", "", "-2"}},
      {"SELECT '{{1,2},{3,4}}'::int[] AS a", {"1", "2", "3", "4"}},
      {"SELECT '[0:1]={5,6}'::int[] AS a", {"5", "6"}},
      {"SELECT '{x}'::text AS a", {"{x}"}},  // text that looks like an array
      {"SELECT 7 AS a", {"7"}},
      {"SELECT NULL::int[] AS a", {}},
  };
  for (auto const& c : cases) {
    result const r = dbi_->query(c.sql, false);
    EXPECT_EQ(r.query(), c.sql);
    EXPECT_EQ(r.table_name(), "");
    // Holds for the NULL array too: its row exists although it has no elements.
    ASSERT_TRUE(r.check_cell("a", 0)) << c.sql;
    ASSERT_EQ(r.cell_elements("a", 0), c.elements.size()) << c.sql;
    for (std::size_t i = 0; i < c.elements.size(); ++i)
      EXPECT_EQ(r.get<std::string>("a", 0, i), c.elements[i]) << c.sql << " element " << i;
  }
  // A NULL member keeps its place and is no number.
  result const r = dbi_->query("SELECT ARRAY[1.5, NULL, -2]::real[] AS a", false);
  EXPECT_FLOAT_EQ(r.get<float>("a", 0, 2), -2.f);
  EXPECT_THROW(r.get<float>("a", 0, 1), cet::exception);
}

TEST_F(DBInterfaceTest, LatestLatestRunAndCurrent) {
  // An empty table is no error: latest gives a result without rows and latest_run gives -1.
  EXPECT_TRUE(dbi_->latest(table_, "").empty());
  EXPECT_EQ(dbi_->latest_run(table_, ""), -1);

  // The runs go in as 0, 10, 5, so the newest entry (run 5) is not the one with the highest run
  // (10). This separates latest by entry from latest ordered by "run".
  dbi_->insert(row(0, "{1,2}", "first"), table_);
  result const stored = dbi_->insert(row(10, "{3}"), table_);
  dbi_->insert(row(5, "{4,5,6}"), table_);
  EXPECT_EQ(stored.table_name(), table_);
  ASSERT_EQ(stored.rows(), 1u);
  // insert returns the stored row, including "entry" and "inserted", which row() never supplies.
  EXPECT_GT(stored.get<long>("entry", 0, 0), 0);
  EXPECT_FALSE(stored.get<std::string>("inserted", 0, 0).empty());
  EXPECT_EQ(stored.cell_elements("comment", 0), 0u);  // NULL

  result const newest = dbi_->latest(table_, "");
  EXPECT_EQ(newest.get<int>("run", 0, 0), 5);
  EXPECT_EQ(newest.cell_elements("r", 0), 3u);
  EXPECT_EQ(dbi_->latest(table_, "run").get<int>("run", 0, 0), 10);
  EXPECT_EQ(dbi_->latest_run(table_, ""), 10);
  EXPECT_EQ(dbi_->latest_run(table_, "run"), 10);

  dbi_->insert(row(5, "{7}"), table_);  // a newer entry for run 5
  // The highest run not above the current one wins, and among entries of that run the newest. For
  // run 9 the candidates are runs 0 and 5, and run 5 gives "{7}", which was inserted after
  // "{4,5,6}". For run 10 "{3}" wins although "{7}" is the newer entry. Before run 0 there is
  // nothing to return.
  struct Case {
    int run;
    std::string r;  // "" for no entry
  } const cases[] = {{-1, ""}, {4, "{1,2}"}, {5, "{7}"}, {9, "{7}"}, {10, "{3}"}, {1000, "{3}"}};
  for (auto const& c : cases) {
    dbi_->set_current_run(c.run);
    result const cur = dbi_->current(table_, "");
    EXPECT_EQ(cur.rows(), c.r.empty() ? 0u : 1u) << "run " << c.run;
    if (!c.r.empty()) {
      EXPECT_EQ(cur.cells().at("r")[0].first, c.r) << "run " << c.run;
    }
  }

  // Several rows in one insert; the table name may come with the rows.
  result two = row(20, "{8}");
  // add_cell appends, so these cells form row 1 below the run 20 row.
  two.add_cell("run", "21", {"21"});
  two.add_cell("r", "{9}", {});
  two.add_cell("comment", "", {""});  // an empty text, not NULL
  two.set_table_name(table_);
  result const both = dbi_->insert(two, "");
  ASSERT_EQ(both.rows(), 2u);
  EXPECT_EQ(both.cell_elements("comment", 1), 1u);
  EXPECT_EQ(dbi_->latest_run(table_, ""), 21);
  EXPECT_THROW(dbi_->insert(result(), table_), tarn::db::error);
}

TEST_F(DBInterfaceTest, TransactionsCommitOrRollBack) {
  // Builds the statement for one run; the run numbers that are left at the end tell which
  // transactions were committed.
  auto insert = [&](int run) {
    return "INSERT INTO " + table_ + " (run, r) VALUES (" + std::to_string(run) + ", '{1}')";
  };
  { dbi_->transaction(true)->exec(insert(1)); }   // committed on release
  { dbi_->transaction(false)->exec(insert(2)); }  // rolled back
  {
    auto w = dbi_->transaction(false);
    w->exec(insert(3));
    // An explicit commit keeps the row even though the handle was opened with false.
    w->commit();
  }
  try {
    auto w = dbi_->transaction(true);
    w->exec(insert(4));
    throw std::runtime_error("failure while the transaction is open");
  } catch (std::runtime_error const&) {
  }  // rolled back: the stack was unwinding
  {
    // The values are bound to $1 and $2 instead of being part of the SQL text.
    auto w = dbi_->transaction(false);
    w->exec("INSERT INTO " + table_ + " (run, r) VALUES ($1, $2)",
            {std::string("6"), std::string("{2}")});
    w->commit();
  }
  dbi_->query(insert(5), false);
  dbi_->query(insert(7), true);
  // Runs 2 and 5 were never committed and run 4 was undone by the exception, so four of the seven
  // inserts remain.
  EXPECT_EQ(runs("SELECT run FROM " + table_ + " ORDER BY run"),
            (std::vector<std::string>{"1", "3", "6", "7"}));
}

TEST_F(DBInterfaceTest, OneTransactionAtATimeAcrossThreads) {
  // Both threads use the same interface object, so the second call to transaction() has to block
  // until this handle is released.
  auto first = dbi_->transaction(false);
  std::atomic<bool> second{false};
  std::thread other([&] {
    auto w = dbi_->transaction(false);
    second = true;
    w->exec("SELECT 1");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // EXPECT rather than ASSERT: an early return here would destroy a joinable std::thread, which
  // terminates the process.
  EXPECT_FALSE(second);  // still waiting for the first transaction
  first->exec("SELECT 1");
  // Must come before join(): the other thread waits for this handle, so joining first would
  // deadlock.
  first.reset();
  other.join();
  EXPECT_TRUE(second);
}

TEST_F(DBInterfaceTest, NamesReachTheServerOnlyAsQuotedIdentifiers) {
  // Appended to table, order and column names; if it ever reached the server as SQL it would drop
  // the seeded table.
  std::string const drop = "; DROP TABLE calib.pmt_geometry; --";
  std::vector<std::function<void()>> const attempts = {
      [&] { dbi_->latest("calib\"" + drop, ""); },
      [&] { dbi_->latest("calib.pmt_geometry", "run DESC" + drop); },
      [&] { dbi_->latest_run("calib.pmt_geometry", "run)" + drop); },
      [&] { dbi_->current("calib.pmt_geometry", "run <= 0 OR true" + drop); },
      [&] {
        result x = row(1, "{1}");
        x.add_cell("comment) VALUES (1)" + drop, "x", {"x"});
        dbi_->insert(x, table_);
      },
      [&] { dbi_->latest("calib.", ""); },
      [&] { dbi_->latest("", ""); },
  };
  for (auto const& attempt : attempts) EXPECT_THROW(attempt(), std::runtime_error);
  // The exceptions alone do not show that nothing ran, so the seeded table is read once more.
  EXPECT_EQ(dbi_->latest("calib.pmt_geometry", "").cell_elements("r", 0), 40u);

  // A table whose name holds quotes, a dot and a semicolon is found by that name.
  std::string const odd = "we\"ird; name";
  // SQL writes a double quote inside a quoted identifier twice; the interface is given the plain
  // name with a single one.
  dbi_->query(
      "CREATE TABLE " + schema_ + ".\"we\"\"ird; name\" (LIKE calib.pmt_geometry INCLUDING ALL)",
      true);
  // The comment value holds a quote and a statement of its own, and must come back unchanged as
  // data.
  dbi_->insert(row(3, "{1}", "x'); DROP TABLE calib.pmt_geometry; --"), schema_ + "." + odd);
  result const r = dbi_->latest(schema_ + "." + odd, "");
  EXPECT_EQ(r.get<std::string>("comment", 0, 0), "x'); DROP TABLE calib.pmt_geometry; --");
  EXPECT_EQ(dbi_->latest("calib.pmt_geometry", "").cell_elements("r", 0), 40u);
}

TEST_F(DBInterfaceTest, ConnectionErrorsNameTheServerButNotThePassword) {
  std::string const secret = "Pw-" + std::to_string(getpid()) + "-s3cr3t";
  std::string const port = closedPort();
  // The bracketed IPv6 host is reported without its brackets. In the fourth case the password
  // tries to add a host setting; the message must still name the configured host, which shows that
  // the value was not read as a setting.
  struct Case {
    std::string hostname, user, password, where;
  } const cases[] = {
      {"127.0.0.1:" + port, db_.user, secret, "on 127.0.0.1 port " + port},
      {"[::1]:" + port, db_.user, secret, "on ::1 port " + port},
      {db_.hostname(), db_.user, secret, "on " + db_.host + " port " + db_.port},  // wrong password
      {db_.hostname(), db_.user, secret + "' host='192.0.2.1",
       "on " + db_.host},  // settings in a value
      {db_.hostname(), "nobody", secret, "as user \"nobody\""},
  };
  for (auto const& c : cases) {
    tarn::db::interface dbi(c.hostname, db_.database, c.user, c.password);  // lazy: no error yet
    std::string const text = errorText([&] { dbi.latest("calib.pmt_geometry", ""); });
    // rfind with position 0 can match at index 0 and nowhere else, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("cannot connect to the conditions database \"" + db_.database + "\" ", 0),
              0u)
        << text;
    EXPECT_NE(text.find(c.where), std::string::npos) << text;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    // A failed connection is not remembered as usable: the next call fails as well.
    EXPECT_THROW(dbi.transaction(true), tarn::db::error);
  }
}

}  // namespace
