// The code table that the compressed-product fuzz target decodes with and its
// seeds are coded with: a complete Huffman code for the 4096 12-bit sample
// values, shorter codes for smaller values. Table form, sorted by symbol.
#ifndef fuzz_FixedTable_hh
#define fuzz_FixedTable_hh

#include "tarndaq/Compression/HuffmanTable.hh"

#include <algorithm>

namespace tarn::fuzz {

inline SymTable fixedCodeTable() {
  SymsVec counts;
  for (std::size_t s = 0; s < 4096; ++s) counts.emplace_back(s, 4096 * 16 / (s + 1) + 1);
  HuffmanTable const h(counts);
  SymTable t;
  h.extractTable(t);
  std::sort(t.begin(), t.end(), [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  return t;
}

}  // namespace tarn::fuzz

#endif
