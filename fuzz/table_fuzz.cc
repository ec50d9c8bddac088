// Fuzz target: readTable on a code-table file made of the input's bytes.
// Holds: only "TableFormatError" escapes; a table read is sorted by symbol,
// and writing it and reading it back gives the same rows.
#include "fuzz/FuzzSupport.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <algorithm>

using namespace tarn;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const path = fuzz::writeScratch("table.txt", data, size);
  SymTable table;
  try {
    readTable(path.c_str(), table, 16);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"TableFormatError"});
    return 0;
  }
  fuzz::require(std::is_sorted(table.begin(), table.end(),
                               [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; }),
                "rows not sorted by symbol");
  std::string const again = fuzz::scratchDir() + "/table-again.txt";
  writeTable(again.c_str(), table);
  SymTable back;
  readTable(again.c_str(), back, 0);
  fuzz::require(back == table, "a table written and read back differs");
  return 0;
}
