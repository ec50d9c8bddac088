/*
 * Checks that a code table can carry a sample file without loss: the samples are encoded, decoded
 * again and compared. The table is first checked to have a row for each symbol needed, which also
 * gives the size of the bit stream. Bad input travels as exceptions up to the command-line entry,
 * which turns them into status 2, while a decoding error is kept in the result and counts as a
 * failed round trip with status 1.
 */
#include "tarndaq/CompressionTools/RoundTrip.hh"

#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/Encoder.hh"

#include "cetlib/exception.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <string>
#include <vector>

namespace tarn {

namespace {

// Rows reserved when reading a table: a value table of a 12-bit digitizer, or
// a difference table covering every 16-bit symbol.
constexpr std::size_t value_table_rows = 4096;
// Differences wrap to 16 bits, so a step down by 1 becomes symbol 65535 and needs a row that far
// up.
constexpr std::size_t diff_table_rows = 65536;

// Uses only the first n bytes, since the buffer may be longer than what was read. The casts to
// unsigned char prevent sign extension: bytes 00 82 must give 0x8200. An odd last byte is left out
// here and reported by the caller from its total.
void appendSamples(std::vector<char> const& bytes, std::size_t n, ADCCountVec& out) {
  for (std::size_t i = 0; i + 1 < n; i += 2)
    out.push_back(static_cast<adc_type>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
}

void printReport(std::ostream& out, RoundTripResult const& r) {
  // An empty sample file is valid input and reports 0 bits per sample instead of dividing by zero.
  double const per_sample =
      r.samples ? static_cast<double>(r.compressed_bits) / static_cast<double>(r.samples) : 0.0;
  out << "samples: " << r.samples << "\n"
      << "raw bytes: " << r.samples * sizeof(adc_type) << "\n"
      << "compressed bits: " << r.compressed_bits << "\n"
      << "bits per sample: " << std::fixed << std::setprecision(4) << per_sample << "\n";
  if (r.ok)
    out << "round trip: OK\n";
  else
    out << "round trip: FAILED at sample " << r.first_bad << "\n";
}

// Runs the round trip on already checked arguments; bad input throws.
int runRoundTrip(char const* samples_file, char const* table_file, bool use_diffs,
                 std::ostream& out, std::ostream& err) {
  ADCCountVec const samples = readSampleFile(samples_file);
  SymTable table;
  readTable(table_file, table, use_diffs ? diff_table_rows : value_table_rows);
  RoundTripResult r;
  try {
    r = roundTrip(samples, table, use_diffs);
  } catch (cet::exception const& e) {
    // Rethrown with both file names, which roundTrip does not know.
    throw cet::exception("CompressionTable") << "code table " << table_file << " cannot code "
                                             << samples_file << ": " << e.explain_self();
  } catch (char const* what) {
    // Converted because roundTripMain catches only exception classes; a bare char const* would
    // pass through it and end the program.
    throw cet::exception("CompressionTable")
        << "code table " << table_file << " is not a prefix code: " << what;
  }
  printReport(out, r);
  if (!r.decode_error.empty()) err << "roundtrip: decoding stopped: " << r.decode_error << "\n";
  return r.ok ? 0 : 1;
}

}  // namespace

ADCCountVec readSampleFile(std::string const& path) {
  std::error_code ec;
  std::ifstream in;
  // Some platforms let a directory be opened as a stream, so it is ruled out first and then
  // reported as a file that cannot be opened. With ec, a failed lookup does not throw but falls
  // through to the open.
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) throw cet::exception("FileOpenError") << "Unable to open file " << path;
  ADCCountVec out;
  std::vector<char> chunk(chunk_size_bytes);
  std::size_t total = 0;
  // The last, short read sets the end-of-file state, but its bytes are still counted and appended
  // before the loop ends.
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::size_t const got = static_cast<std::size_t>(in.gcount());
    total += got;
    // Chunks are an even number of bytes long, so a chunk never splits a sample.
    appendSamples(chunk, got, out);
  }
  if (in.bad())
    throw cet::exception("SampleFileError")
        << "Error reading sample file " << path << " after " << total << " bytes";
  if (total % sizeof(adc_type) != 0)
    throw cet::exception("SampleFileError") << "Sample file " << path << " holds " << total
                                            << " bytes, not a whole number of 16-bit samples";
  return out;
}

// Adds up the code lengths without encoding, and throws at the first symbol that has no row.
reg_type codedBits(ADCCountVec const& samples, SymTable const& table, bool use_diffs) {
  reg_type bits = 0;
  adc_type prev = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The first sample has no predecessor and is coded as it is. After that the difference wraps:
    // 5 followed by 3 gives 65534.
    adc_type const sym =
        (use_diffs && i > 0) ? static_cast<adc_type>(samples[i] - prev) : samples[i];
    // Must come before the lookup below, which indexes the table by symbol.
    if (sym >= table.size())
      throw cet::exception("CompressionTable")
          << "the table has no row for symbol " << sym << " (sample " << i << ", value "
          << samples[i] << "); it has " << table.size() << " rows";
    bits += table[sym].bit_count_;
    prev = samples[i];
  }
  return bits;
}

RoundTripResult roundTrip(ADCCountVec const& samples, SymTable const& table, bool use_diffs) {
  RoundTripResult r;
  r.samples = samples.size();
  // Runs before the encoder is built, so a symbol without a row is reported by sample and value.
  reg_type const expected_bits = codedBits(samples, table, use_diffs);
  Encoder const encode(table, use_diffs);
  Decoder const decode(table);

  // Rounds down and adds one: 130 bits need 3 words and get 3, 128 bits get one spare word, and an
  // empty input still gets one.
  DataVec stream(expected_bits / reg_size_bits + 1);
  r.compressed_bits = encode(samples, stream);

  // Room for one sample more than expected, so that a stream giving too many
  // samples shows as a mismatch rather than an overflow; every slot starts as
  // the complement of the sample that belongs there, so a slot the decoder
  // never wrote cannot pass for a good sample.
  std::size_t const n = samples.size();
  ADCCountVec back(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) back[i] = static_cast<adc_type>(~samples[i]);
  reg_type decoded = 0;
  try {
    decoded = decode(r.compressed_bits, stream.cbegin(), back.data(), back.data() + back.size(),
                     use_diffs);
  } catch (cet::exception const& e) {
    // Kept rather than passed on, so the comparison below can still show how far the decoded
    // samples are right.
    r.decode_error = e.what();
  }
  std::size_t first_bad = 0;
  while (first_bad < n && back[first_bad] == samples[first_bad]) ++first_bad;
  r.first_bad = first_bad;
  // All three tests are needed: a stream that decodes to n good samples and one extra fails only
  // on decoded. In that case first_bad equals n, one past the last sample.
  r.ok = r.decode_error.empty() && decoded == n && first_bad == n;
  return r;
}

int roundTripMain(int argc, char const* const* argv, std::ostream& out, std::ostream& err) {
  char const* const prog = argc > 0 ? argv[0] : "roundtrip";
  // A fourth argument other than --diffs leaves this false and leads to the usage text.
  bool const diffs = argc == 4 && std::string(argv[3]) == "--diffs";
  if (argc != 3 && !diffs) {
    err << "Usage: " << prog << " samples_file table_file [--diffs]\n"
        << "  codes the raw 16-bit little-endian samples of samples_file with the code\n"
        << "  table table_file (table form), decodes them again and checks the result;\n"
        << "  --diffs codes the differences between neighbouring samples.\n";
    return 2;
  }
  try {
    return runRoundTrip(argv[1], argv[2], diffs, out, err);
  } catch (cet::exception const& e) {
    err << "roundtrip: " << e.what() << "\n";
  } catch (std::exception const& e) {
    err << "roundtrip: " << e.what() << "\n";
  }
  // Reached only after a caught exception, so 2 stands for bad usage or input and 1 for a round
  // trip that ran and failed.
  return 2;
}

}  // namespace tarn
