// The training tool codebook: builds the Huffman code table of the 12-bit
// sample values in a raw sample file, from the counts as they are or
// weighted, and writes it in table form and, with "_reversed.txt" appended
// to the name, in wire form.
#ifndef tarndaq_CompressionTools_CodebookTool_hh
#define tarndaq_CompressionTools_CodebookTool_hh

#include <ostream>

namespace tarn {

// Runs codebook with the command line argv[0 .. argc-1]:
//   training_set_file_name table_output_file_name [max_samples]
//       [--unseen-share P]
// max_samples is used only when exactly three arguments are given (0: all).
// The flag, recognised only as the last two arguments and taken off before
// the others are read, weights the observed counts so that the values not
// seen in the training set, at a count of 1 each, carry together at most the
// share P (0 < P <= 1) of the weight, and limits the codes to
// weighted_code_bits; without it (or with P = 1) the counts are used as they
// are, unseen values raised to 1, as always.
// Returns the exit status: -1 after the usage text on err for fewer than two
// arguments; 2 after a message on err for a share that is not a number in
// (0, 1]; 1 after a message on err naming the file when the training set
// cannot be opened or read or a table file cannot be written; 0 otherwise.
int runCodebook(int argc, char const* const* argv, std::ostream& err);

}  // namespace tarn

#endif
