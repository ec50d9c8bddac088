// tarn::db::result: the non-template members.
#include "tarndaq/online/ArtServices/tarndb_result.hh"

#include <algorithm>
#include <sstream>

namespace tarn {
namespace db {

result::result(std::string query, std::string table_name)
    : query_(std::move(query)), table_name_(std::move(table_name)) {}

result& result::set_table_name(std::string const& name) {
  table_name_ = name;
  return *this;
}

std::string const& result::column_name(std::size_t i) const {
  // Checked first because std::next past the end of the map is undefined.
  if (i >= cells_.size())
    throw cet::exception("dbi::get")
        << "no column " << i << " (the result has " << cells_.size() << " columns)"
        << (table_name_.empty() ? "" : " in table ") << table_name_;
  return std::next(cells_.begin(), static_cast<std::ptrdiff_t>(i))->first;
}

std::vector<std::string> result::column_names() const {
  std::vector<std::string> names;
  names.reserve(cells_.size());
  for (auto const& c : cells_) names.push_back(c.first);
  return names;
}

// Cells are appended column by column, so lengths may differ. With columns of 2 and 1 rows this
// gives 2, and check_cell is false for the shorter column's row 1.
std::size_t result::rows() const {
  std::size_t n = 0;
  for (auto const& c : cells_) n = std::max(n, c.second.size());
  return n;
}

void result::wipe() {
  cells_.clear();
}

// References into a std::map survive later insertions, so the returned rows stay valid until
// wipe() or the end of this result.
result::column_type& result::add_column(std::string const& name) {
  return cells_[name];
}

void result::add_cell(std::string const& column, std::string text, elements_type elements) {
  cells_[column].emplace_back(std::move(text), std::move(elements));
}

void result::add_null(std::string const& column) {
  // A default pair has empty text and no elements, which is how a NULL differs from an empty
  // string with its one element.
  cells_[column].emplace_back();
}

bool result::check_cell(std::string const& column, std::size_t row) const {
  auto const it = cells_.find(column);
  return it != cells_.end() && row < it->second.size();
}

bool result::check_cell(std::size_t column, std::size_t row) const {
  // The column test must come first: it short-circuits before std::next could step past the end.
  return column < cells_.size() &&
         row < std::next(cells_.begin(), static_cast<std::ptrdiff_t>(column))->second.size();
}

std::string result::where(std::string const& column, std::size_t row,
                          std::size_t cell_element) const {
  // Gives, for example, "(r,0,40) in table calib.pmt_geometry".
  std::ostringstream os;
  os << '(' << column << ',' << row << ',' << cell_element << ')';
  if (!table_name_.empty()) os << " in table " << table_name_;
  return os.str();
}

}  // namespace db
}  // namespace tarn
