// The work of the roundtrip program: code a file of raw samples with a code
// table (Encoder), decode the stream again (Decoder) and check that every
// sample came back. Callers pass their own samples and table; nothing is kept
// between calls.
#ifndef tarndaq_CompressionTools_RoundTrip_hh
#define tarndaq_CompressionTools_RoundTrip_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>
#include <ostream>
#include <string>

namespace tarn {

// What a round trip found.
struct RoundTripResult {
  std::size_t samples = 0;       // samples coded
  reg_type compressed_bits = 0;  // bits of the coded stream
  bool ok = false;               // every sample decoded to its own value
  std::size_t first_bad = 0;     // when !ok: index of the first sample not given back
  std::string decode_error;      // when decoding stopped with an error: its text
};

// Reads a raw sample file: 16-bit unsigned samples, least significant byte
// first, no header. Throws cet::exception "FileOpenError" when the file cannot
// be opened (or is a directory) and "SampleFileError" when it cannot be read or
// its size is not a whole number of samples.
ADCCountVec readSampleFile(std::string const& path);

// The number of bits that coding samples with table (table form, row k for
// symbol k) takes: the sum of the code lengths of the symbols coded (with
// use_diffs: the first sample, then the differences modulo 65536). Throws
// cet::exception "CompressionTable", naming the symbol and sample, when the
// table has no row for a symbol that occurs.
reg_type codedBits(ADCCountVec const& samples, SymTable const& table, bool use_diffs);

// Codes samples with table (table form, row k for symbol k), decodes the
// stream and compares. Bad tables are refused by the exceptions of codedBits,
// Encoder and Decoder (the Decoder throws the plain string "bad run!" for two
// equal codes). A decoding error is not thrown: it is a failed round trip.
RoundTripResult roundTrip(ADCCountVec const& samples, SymTable const& table, bool use_diffs);

// The roundtrip program: `roundtrip <samples_file> <table_file> [--diffs]`.
// Prints the sample count, raw bytes, compressed bits, bits per sample and
// "round trip: OK" or "round trip: FAILED at sample N" to out; returns the
// exit status: 0 when the round trip holds, 1 when it fails, 2 for bad
// arguments or input (with a message on err).
int roundTripMain(int argc, char const* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarn

#endif
