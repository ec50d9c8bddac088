// SymTable: a prefix-code table, and the functions that write it to and read it
// from a code table file (one "symbol code bit_count" line per row).
#ifndef tarndaq_Compression_SymTable_hh
#define tarndaq_Compression_SymTable_hh

#include "tarndaq/Compression/SymCode.hh"

#include <cstddef>
#include <vector>

namespace tarn {

typedef std::vector<SymCode> SymTable;

// Creates (or empties) fname and writes every row of in, in order, one per
// line. Throws cet::exception "FileOpenError" ("Unable to open file <name>")
// when the file cannot be created, and "FileWriteError" when writing fails.
void writeTable(char const* fname, SymTable const& in);

// The longest code table file readTable accepts, 16 MiB. The largest table in
// use has 65536 rows (16-bit symbols); a row of the widest numbers ("65535",
// a 20-digit code, "64") with single separators is 30 bytes, so such a table
// is under 2 MiB. The bound leaves eight times that for other layouts (wider
// whitespace, leading zeros) and still keeps a wrong file from filling memory.
constexpr std::size_t table_file_max_bytes = std::size_t{16} << 20;

// Replaces out with the rows of fname, sorted by symbol (duplicates kept).
// countmax only reserves room. A last row without a line end is kept.
// Throws cet::exception "FileOpenError" when the file cannot be opened or is
// not a regular file (a directory, a device, a FIFO; nothing is read from
// it), "FileReadError" when reading fails, and "TableFormatError", naming the
// file, when it is longer than table_file_max_bytes or, with the line, when a
// row is not three unsigned decimal numbers. out is unchanged on every error.
void readTable(char const* fname, SymTable& out, std::size_t countmax);

// Reverses every row's code over its own bit count, turning table form into
// wire form and back; bits at and above bit_count are dropped.
void reverseCodes(SymTable& t);

// The code reversed over its low n bits (n <= 64); higher bits are dropped.
SymCode::data_type reverseBits(SymCode::data_type code, SymCode::data_type n);

}  // namespace tarn

#endif
