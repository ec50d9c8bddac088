#include "tarndaq/CompressionTools/CodebookTool.hh"

#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/CompressionTools/ProgramArgs.hh"

#include "cetlib/exception.h"

#include <fstream>
#include <string>

namespace tarn {

int runCodebook(int argc, char const* const* argv, std::ostream& err) {
  char const* const self = argc > 0 && argv[0] != nullptr ? argv[0] : "codebook";
  if (argc < 3) {
    err << "Usage: " << self << " training_set_file_name table_output_file_name [max_samples]\n";
    return -1;
  }
  std::string const training = argv[1];
  std::string const output = argv[2];
  std::size_t const max_samples = argc == 4 ? argToUnsigned(argv[3]) : 0;

  std::ifstream ifs(training, std::ios::in | std::ios::binary);
  if (!ifs) {
    err << self << ": unable to open training set file " << training << "\n";
    return 1;
  }
  try {
    HuffmanTable const table(ifs, Properties_t<12>::count_max(), max_samples);
    if (ifs.bad()) {
      err << self << ": unable to read training set file " << training << "\n";
      return 1;
    }
    table.writeTable(output);
    table.writeTableReversed(output + "_reversed.txt");
  } catch (cet::exception const& e) {
    err << self << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tarn
