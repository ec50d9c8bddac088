// tarn::db::result on its own: cell checks and the exact texts of get's errors.
#include "tarndaq/online/ArtServices/tarndb_result.hh"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using tarn::db::result;

// Column "r": row 0 holds 3 elements, row 1 an empty array; column "name" one row.
result sample(std::string const& table) {
  // The columns differ in length on purpose, and "x" is an element that exists but does not
  // convert to a number.
  result r("SELECT r, name FROM t", table);
  r.add_cell("r", "{1.5,x,-2}", {"1.5", "x", "-2"});
  r.add_cell("r", "{}", {});
  r.add_cell("name", "a", {"a"});
  return r;
}

// Reads the element as float and returns the error's bare text; explain_self() leaves out the
// category, which is checked separately.
std::string message(result const& r, std::string const& column, std::size_t row, std::size_t el) {
  try {
    r.get<float>(column, row, el);
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "dbi::get");
    return e.explain_self();
  }
  return "no error";
}

TEST(DBResult, CellChecksFollowRowsAndElements) {
  result const r = sample("");
  EXPECT_EQ(r.columns(), 2u);
  // "r" was added first, but columns come in name order, so "name" has index 0 and "r" index 1.
  EXPECT_EQ(r.column_names(), (std::vector<std::string>{"name", "r"}));
  EXPECT_EQ(r.column_name(1), "r");
  // The longest column decides: "r" has two rows, "name" one.
  EXPECT_EQ(r.rows(), 2u);
  EXPECT_FALSE(r.empty());

  // Row 1 of "r" is an empty array: the row exists, yet it has 0 elements.
  EXPECT_TRUE(r.check_cell("r", 1));
  EXPECT_FALSE(r.check_cell("r", 2));
  EXPECT_FALSE(r.check_cell("name", 1));
  EXPECT_FALSE(r.check_cell("missing", 0));
  EXPECT_TRUE(r.check_cell(std::size_t(0), 0));
  // Index 2 equals the column count, the first invalid one.
  EXPECT_FALSE(r.check_cell(std::size_t(2), 0));

  EXPECT_EQ(r.cell_elements("r", 0), 3u);
  EXPECT_EQ(r.cell_elements(std::string("r"), 1), 0u);
  EXPECT_EQ(r.cell_elements("r", 2), 0u);
  EXPECT_EQ(r.cell_elements("missing", 0), 0u);
  EXPECT_TRUE(r.check_cell("r", 0, 2));
  EXPECT_FALSE(r.check_cell("r", 0, 3));  // index equal to the count

  EXPECT_FLOAT_EQ(r.get<float>("r", 0, 0), 1.5f);
  EXPECT_EQ(r.get<std::string>("name", 0, 0), "a");
  EXPECT_THROW(r.column_name(2), cet::exception);
}

TEST(DBResult, GetErrorTexts) {
  std::string const cast = boost::bad_lexical_cast(typeid(std::string), typeid(float)).what();
  // The message repeats the requested position even when the column is missing, as with
  // (missing,12,41). An empty array has no element 0, so (r,1,0) is a missing cell and not a bad
  // cast. The table name comes before the cast text and is left out when empty.
  struct Case {
    std::string table, column;
    std::size_t row, el;
    std::string expected;
  } const cases[] = {
      {"calib.pmt_geometry", "r", 0, 3, "no cell (r,0,3) in table calib.pmt_geometry"},
      {"", "r", 0, 3, "no cell (r,0,3)"},
      {"", "r", 1, 0, "no cell (r,1,0)"},
      {"t", "missing", 12, 41, "no cell (missing,12,41) in table t"},
      {"calib.pmt_geometry", "r", 0, 1, "bad cast in (r,0,1) in table calib.pmt_geometry: " + cast},
      {"", "name", 0, 0, "bad cast in (name,0,0): " + cast},
  };
  for (auto const& c : cases)
    EXPECT_EQ(message(sample(c.table), c.column, c.row, c.el), c.expected) << c.expected;
}

TEST(DBResult, CopiesAndWipes) {
  result r = sample("t");
  // The copy owns its cells, so wiping r must not touch it.
  result const copy = r;
  r.wipe();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.columns(), 0u);
  // wipe() drops the cells and keeps the query.
  EXPECT_EQ(r.query(), "SELECT r, name FROM t");
  EXPECT_EQ(r.set_table_name("u").table_name(), "u");
  EXPECT_EQ(copy.cell_elements("r", 0), 3u);
  EXPECT_EQ(copy.table_name(), "t");
  EXPECT_TRUE(result().empty());
}

}  // namespace
