// The training-set generator noisegen: Gaussian noise digitised like a 12-bit
// channel, written as a raw sample file and as a text file of counts.
#ifndef tarndaq_CompressionTools_NoisegenTool_hh
#define tarndaq_CompressionTools_NoisegenTool_hh

#include <ostream>

namespace tarn {

// Writes total counts of noise with the given mean and sd (seeded with the
// default seed) to raw (two bytes each, least significant first) and to text
// (decimal, one per line). The streams must be open; the caller checks them.
// Throws nothing of its own; a failed stream stops the writing.
void writeNoise(double mean, double sd, unsigned long long total, std::ostream& raw,
                std::ostream& text);

// Runs noisegen with the command line argv[0 .. argc-1]:
//   noise_mean noise_sd total_samples out_file
// The text file is out_file followed by "2". Arguments that are not numbers
// read as 0. Returns the exit status: 0 after the usage text on err for
// fewer than four arguments (nothing written); 1 after a message on err
// naming the file when an output file cannot be created or written; else 0.
// Throws nothing: every failure is an exit status.
int runNoisegen(int argc, char const* const* argv, std::ostream& err);

}  // namespace tarn

#endif
