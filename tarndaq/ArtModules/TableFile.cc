// Looking up code-table files with artdaq's SimpleLookupPolicy.
#include "tarndaq/ArtModules/TableFile.hh"

#include "artdaq-core/Utilities/SimpleLookupPolicy.h"
#include "tarndaq/Compression/Properties.hh"

#include <cstdlib>

namespace tarn {

std::string findTableFile(std::string const& table_file, std::string const& table_file_path) {
  auto kind = artdaq::SimpleLookupPolicy::ENV_VAR;
  if (std::getenv(table_file_path.c_str()) == nullptr) {
    if (table_file_path.find_first_of("/.") == std::string::npos)
      setenv(table_file_path.c_str(), ".", 0);
    else
      kind = artdaq::SimpleLookupPolicy::PATH_STRING;
  }
  try {
    artdaq::SimpleLookupPolicy const lookup(table_file_path, kind);
    return lookup(table_file);
  } catch (...) {
    // Not found on the path (or an unusable variable name): let the reader
    // try the name as given, so that its error names the file.
    return table_file;
  }
}

SymTable callReadTable(std::string const& table_file, std::string const& table_file_path,
                       std::size_t bits) {
  SymTable table;
  std::size_t const count = bits < 8 * sizeof(std::size_t) ? std::size_t{1} << bits : 0;
  readTable(findTableFile(table_file, table_file_path).c_str(), table, count);
  return table;
}

SymTable readAndSortTable(std::string const& table_file, std::string const& table_file_path) {
  SymTable table;
  readTable(findTableFile(table_file, table_file_path).c_str(), table,
            Properties_t<12>::count_max());
  return table;
}

}  // namespace tarn
