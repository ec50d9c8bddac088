/*
 * Turns a raw sample file into a Huffman code table and writes it twice, in table form and with
 * its codes reversed. An optional trailing flag pair is stripped first, so the positional
 * arguments are counted without it. Samples then become counts, counts a table, and a
 * cet::exception on that path becomes a message and status 1.
 */
#include "tarndaq/CompressionTools/CodebookTool.hh"

#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/CompressionTools/ProgramArgs.hh"

#include "cetlib/exception.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tarn {
namespace {

char const* const share_flag = "--unseen-share";

// The share of "--unseen-share P": P, all of it a number (as strtod reads
// it) in (0, 1]; false for anything else.
bool parseShare(char const* text, double& share) {
  char* end = nullptr;
  double const v = std::strtod(text, &end);
  // NaN passes both range comparisons, so only isfinite rejects it. For an empty string *end is
  // also '\0', which is why end == text is tested as well.
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0.0 || v > 1.0) return false;
  share = v;
  return true;
}

}  // namespace

int runCodebook(int argc, char const* const* argv, std::ostream& err) {
  char const* const self = argc > 0 && argv[0] != nullptr ? argv[0] : "codebook";
  double share = unweighted_share;
  if (argc >= 3 && argv[argc - 2] != nullptr && std::strcmp(argv[argc - 2], share_flag) == 0) {
    if (argv[argc - 1] == nullptr || !parseShare(argv[argc - 1], share)) {
      err << self << ": " << share_flag << " takes a number above 0 and at most 1, not '"
          << (argv[argc - 1] != nullptr ? argv[argc - 1] : "") << "'\n";
      return 2;
    }
    argc -= 2;
  }
  if (argc < 3) {
    err << "Usage: " << self << " training_set_file_name table_output_file_name [max_samples]\n";
    return -1;
  }
  std::string const training = argv[1];
  std::string const output = argv[2];
  // Counted after the flag pair is gone: "in out 1 --unseen-share 1" has argc 6, then 4, and reads
  // one sample.
  std::size_t const max_samples = argc == 4 ? argToUnsigned(argv[3]) : 0;

  std::ifstream ifs(training, std::ios::in | std::ios::binary);
  if (!ifs) {
    err << self << ": unable to open training set file " << training << "\n";
    return 1;
  }
  try {
    ADCCountVec const samples = readTrainingSamples(ifs, max_samples);
    if (ifs.bad()) {
      err << self << ": unable to read training set file " << training << "\n";
      return 1;
    }
    SymsVec counts;
    calculateProbs(samples, counts, Properties_t<12>::count_max(), share);
    HuffmanTable const table(counts,
                             share == unweighted_share ? max_code_bits : weighted_code_bits);
    table.writeTable(output);
    // If this second write fails, the table file written just before stays on disk.
    table.writeTableReversed(output + "_reversed.txt");
  } catch (cet::exception const& e) {
    err << self << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tarn
