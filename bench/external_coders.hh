// The general-purpose compressors that the benchmark compares with, run as
// the programs a user has (xz -6, flac -8, zstd -1) on a file of raw
// little-endian 16-bit samples: compressed sizes only. A program that is not
// installed gives no figure.
#ifndef tarndaq_bench_external_coders_hh
#define tarndaq_bench_external_coders_hh

#include "tarndaq/DAQ/AdcTypes.hh"

#include <optional>
#include <string>
#include <vector>

namespace benchsets {

struct ExternalResult {
  std::string coder;                      // "xz -6", "FLAC -8", "zstd -1"
  std::optional<double> bits_per_sample;  // none: the program is missing or failed
};

// Writes the samples to a file in a new temporary folder, compresses it with
// each program and removes the folder. Throws std::runtime_error when the
// temporary file cannot be written.
std::vector<ExternalResult> externalCoders(tarn::adc_type const* samples, std::size_t n);

}  // namespace benchsets

#endif
