// The realistic part of compression_bench: for each realistic set
// (realistic_sets.hh), code tables built from the first half of the set code
// its second half, as values and as differences; printed beside the
// zero-order entropy of those symbols and beside xz -6, FLAC -8 and zstd -1
// (the programs, when installed) on the same second half.
#ifndef tarndaq_bench_realistic_compression_hh
#define tarndaq_bench_realistic_compression_hh

#include <cstddef>

namespace benchsets {

// Prints the table for sets of `samples` samples; returns whether every
// coded half decoded back to its samples.
bool printRealisticSets(std::size_t samples);

}  // namespace benchsets

#endif
