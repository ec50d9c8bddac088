// The predictive part of compression_bench: on each realistic set
// (realistic_sets.hh) every coding mode of the chain (sample values,
// differences, the residuals of the fixed predictors of orders 2 and 3 and
// of the linear predictor fitted on the first half, tarndaq/Compression/Lpc.hh,
// the latter with a prefix code, "lpc", and with the rANS coder and a
// frequency table, "lpc_ans", tarndaq/Compression/Ans.hh), each with a table
// built from the first half of the set as the main job's statistics step
// builds it (unseen_share 0.001, codes of at most 28 bits), coding the second
// half: bits per sample, the zero-order entropy of the mode's symbols,
// encoding and decoding speed; the mode the statistics choose (fewest bits on
// the first half, each mode's size counted as it codes, the lpc modes'
// coefficients and lpc_ans's final states once per block included) is set
// against xz -6, FLAC -8 and zstd -1 and against the compression goals (at
// most 1.03 x its entropy, 0.97 x xz -6 and 1.0 x FLAC -8; encoding at least
// 5 x FLAC -8, decoding at least zstd -1 decompression).
#ifndef tarndaq_bench_predictive_compression_hh
#define tarndaq_bench_predictive_compression_hh

#include <cstddef>

namespace benchsets {

// Prints the tables for sets of `samples` samples; returns whether every
// coded half decoded back to its samples.
bool printPredictiveModes(std::size_t samples);

}  // namespace benchsets

#endif
