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

// Replaces out with the rows of fname, sorted by symbol (duplicates kept).
// countmax only reserves room. A last row without a line end is kept.
// Throws cet::exception "FileOpenError" when the file cannot be opened (out is
// then unchanged) and "TableFormatError", naming the file and line, when a
// row is not three unsigned decimal numbers.
void readTable(char const* fname, SymTable& out, std::size_t countmax);

// Reverses every row's code over its own bit count, turning table form into
// wire form and back; bits at and above bit_count are dropped.
void reverseCodes(SymTable& t);

// The code reversed over its low n bits (n <= 64); higher bits are dropped.
SymCode::data_type reverseBits(SymCode::data_type code, SymCode::data_type n);

}  // namespace tarn

#endif
