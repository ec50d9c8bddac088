// tarn::db::result: the rows of one conditions-database query, every value
// kept as text and converted only when it is read. A plain value type: copy
// it freely; it holds no connection.
//
// Layout: cells_ maps a column name to that column's rows; each row is a pair
// of the cell's text and its element texts. A scalar cell has one element (its
// text); an array cell has one element per array member, in array order
// (a multi-dimensional array is flattened row by row); an empty array has
// none. A NULL cell has an empty text and no elements; a NULL array member is
// kept in its place as an empty text, so positions never shift (reading it as
// a number is a bad cast).
#ifndef tarndaq_online_ArtServices_tarndb_result_hh
#define tarndaq_online_ArtServices_tarndb_result_hh

#include "cetlib/exception.h"

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace db {

class result {
 public:
  using elements_type = std::vector<std::string>;
  using cell_type = std::pair<std::string, elements_type>;
  using column_type = std::vector<cell_type>;
  using cells_type = std::map<std::string, column_type>;

  result() = default;
  // An empty result of the given query text and table name (either may be empty).
  explicit result(std::string query, std::string table_name = std::string());

  // The query that produced the result.
  std::string const& query() const { return query_; }
  // The table the result came from; empty when it came from free SQL.
  std::string const& table_name() const { return table_name_; }
  // Sets the table name used in error messages and by insert; returns *this.
  result& set_table_name(std::string const& name);

  // The number of columns.
  std::size_t columns() const { return cells_.size(); }
  // The name of the i-th column, columns in name order; throws cet::exception
  // "dbi::get" when i is not below columns().
  std::string const& column_name(std::size_t i) const;
  // Every column name, in name order.
  std::vector<std::string> column_names() const;
  // The number of rows: the longest column's row count (0 without columns).
  std::size_t rows() const;
  // True when the result holds no row.
  bool empty() const { return rows() == 0; }
  // Drops every column and row; keeps the query and table name.
  void wipe();

  // Adds a column with no rows (a no-op when it exists). Returns its rows.
  column_type& add_column(std::string const& name);
  // Appends a cell to a column, creating the column when it is missing.
  void add_cell(std::string const& column, std::string text, elements_type elements);
  // Appends a NULL cell to a column, creating the column when it is missing.
  void add_null(std::string const& column);
  // The whole table of cells, for code that walks every column.
  cells_type const& cells() const { return cells_; }

  // True exactly when the column exists and row is below its row count.
  bool check_cell(std::string const& column, std::size_t row) const;
  // The same for the column of index column (name order).
  bool check_cell(std::size_t column, std::size_t row) const;

  // The number of elements of a cell; 0 when check_cell(column, row) is false.
  // T is anything that converts to std::string.
  template <class T>
  std::size_t cell_elements(T const& column, std::size_t row) const {
    std::string const name(column);
    if (!check_cell(name, row)) return 0;
    return cells_.find(name)->second[row].second.size();
  }

  // True exactly when cell_element is below cell_elements(column, row).
  template <class T>
  bool check_cell(T const& column, std::size_t row, std::size_t cell_element) const {
    return cell_element < cell_elements(std::string(column), row);
  }

  // The element of a cell converted to T with a lexical cast. Throws
  // cet::exception "dbi::get": "no cell (column,row,element)" when there is no
  // such element, "bad cast in (column,row,element): <cast error>" when the
  // text is not a T; both followed by " in table <name>" when the result has
  // a table name (before the cast error text).
  template <class T>
  T get(std::string const& column, std::size_t row, std::size_t cell_element) const {
    if (!check_cell(column, row, cell_element))
      throw cet::exception("dbi::get") << "no cell " << where(column, row, cell_element);
    std::string const& text = cells_.find(column)->second[row].second[cell_element];
    try {
      return boost::lexical_cast<T>(text);
    } catch (boost::bad_lexical_cast const& e) {
      throw cet::exception("dbi::get")
          << "bad cast in " << where(column, row, cell_element) << ": " << e.what();
    }
  }

 private:
  // "(column,row,element)" and, with a table name, " in table <name>".
  std::string where(std::string const& column, std::size_t row, std::size_t cell_element) const;

  cells_type cells_;
  std::string query_;
  std::string table_name_;
};

}  // namespace db
}  // namespace tarn

#endif
