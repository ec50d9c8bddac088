// The tables that the compressed-product fuzz target decodes with and its
// seeds are coded with: a complete Huffman code for the 4096 12-bit sample
// values, shorter codes for smaller values (table form, sorted by symbol),
// and an ANS frequency table of small predictor residuals.
#ifndef fuzz_FixedTable_hh
#define fuzz_FixedTable_hh

#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/HuffmanTable.hh"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Residuals r of -32 .. 32 (16-bit symbols, r modulo 65536) counted
// 2^(10 - |r| / 4) times; every other residual is escaped.
inline AnsFrequencies fixedAnsFrequencies() {
  std::vector<std::uint64_t> counts(65536, 0);
  for (int r = -32; r <= 32; ++r)
    counts[static_cast<std::uint16_t>(r)] = std::uint64_t{1} << (10 - (r < 0 ? -r : r) / 4);
  return buildAnsFrequencies(counts, 0.001);
}

}  // namespace tarn::fuzz

#endif
