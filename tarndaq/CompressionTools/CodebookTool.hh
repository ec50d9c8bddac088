// The training tool codebook: builds the Huffman code table of the 12-bit
// sample values in a raw sample file and writes it in table form and, with
// "_reversed.txt" appended to the name, in wire form.
#ifndef tarndaq_CompressionTools_CodebookTool_hh
#define tarndaq_CompressionTools_CodebookTool_hh

#include <ostream>

namespace tarn {

// Runs codebook with the command line argv[0 .. argc-1]:
//   training_set_file_name table_output_file_name [max_samples]
// max_samples is used only when exactly three arguments are given (0: all).
// Returns the exit status: -1 after the usage text on err for fewer than two
// arguments; 1 after a message on err naming the file when the training set
// cannot be opened or read or a table file cannot be written; 0 otherwise.
int runCodebook(int argc, char const* const* argv, std::ostream& err);

}  // namespace tarn

#endif
