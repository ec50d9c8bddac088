// Finding and reading the code-table file of the compression and table
// decompression producers. The file is looked up on a search path that is
// either the value of an environment variable or given directly.
// The search-path variable may be set in the process environment as a side
// effect (see findTableFile); callers run on the framework's single thread.
#ifndef tarndaq_ArtModules_TableFile_hh
#define tarndaq_ArtModules_TableFile_hh

#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>
#include <string>

namespace tarn {

// The name under which table_file is opened. table_file_path names an
// environment variable holding a colon-separated search path; when no such
// variable exists and the value holds neither "/" nor ".", the variable is set
// to "." (never overwritten; it stays set for the rest of the process), and
// otherwise the value itself is taken as the search path. When the lookup
// fails for any reason, table_file is returned unchanged.
std::string findTableFile(std::string const& table_file, std::string const& table_file_path);

// The table of the file found by findTableFile, sorted by symbol; room is
// reserved for 2^bits rows. Throws what readTable throws ("FileOpenError",
// "TableFormatError").
SymTable callReadTable(std::string const& table_file, std::string const& table_file_path,
                       std::size_t bits);

// The same with room for 4096 rows, whatever the symbol width.
SymTable readAndSortTable(std::string const& table_file, std::string const& table_file_path);

}  // namespace tarn

#endif
