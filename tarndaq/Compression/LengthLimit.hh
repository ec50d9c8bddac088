// Length-limited prefix codes: the code lengths of least total coded size
// (sum of weight times length) when no code may exceed a given length,
// found by the package-merge method. The Huffman builder uses it only for
// counts whose plain Huffman code would be longer than allowed.
#ifndef tarndaq_Compression_LengthLimit_hh
#define tarndaq_Compression_LengthLimit_hh

#include <cstdint>
#include <vector>

namespace tarn {

// The optimal code lengths for weights sorted largest first, at most
// max_bits each: entry i is the length for weights[i], and the lengths never
// decrease along the vector (of equal weights the later ones get the longer
// codes). Their Kraft sum, the sum of 2^-length, is exactly 1. Throws
// cet::exception "HuffmanTable" for fewer than two weights, a zero weight,
// weights not sorted largest first, max_bits outside 1 .. 63, or more
// weights than 2^max_bits codes can tell apart.
std::vector<unsigned> limitedCodeLengths(std::vector<uint64_t> const& weights, unsigned max_bits);

}  // namespace tarn

#endif
