/*
 * Generates a reproducible noise training set and stores the same counts in two files, one binary
 * and one readable. The command-line part parses the numbers, opens both files before drawing
 * anything, and passes them to the writing loop. That loop only stops on a failed stream; the
 * failure is reported after both files are closed.
 */
#include "tarndaq/CompressionTools/NoisegenTool.hh"

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/CompressionTools/ProgramArgs.hh"
#include "tarndaq/Simulation/GaussianNoise.hh"

#include <fstream>
#include <string>

namespace tarn {

void writeNoise(double mean, double sd, unsigned long long total, std::ostream& raw,
                std::ostream& text) {
  GaussianNoise noise(mean, sd);
  for (unsigned long long i = 0; i < total && raw && text; ++i) {
    adc_type const c = Properties_t<12>::signalToADC(noise.next());
    // The low byte goes first whatever the host's byte order: 691 is 0x2b3 and is written as b3
    // 02.
    char const bytes[2] = {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    raw.write(bytes, 2);
    text << c << '\n';
  }
}

int runNoisegen(int argc, char const* const* argv, std::ostream& err) {
  char const* const self = argc > 0 && argv[0] != nullptr ? argv[0] : "noisegen";
  if (argc < 5) {
    err << "usage: " << self << " noise_mean noise_sd total_samples out_file\n\n"
        << " typical mean = 0\n"
        << " typical sd range is [1,7]\n";
    return 0;
  }
  double const mean = argToDouble(argv[1]);
  double const sd = argToDouble(argv[2]);
  unsigned long long const total = argToUnsigned(argv[3]);
  std::string const raw_name = argv[4];
  std::string const text_name = raw_name + "2";

  std::ofstream raw(raw_name, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!raw) {
    err << self << ": unable to create file " << raw_name << "\n";
    return 1;
  }
  std::ofstream text(text_name, std::ios::out | std::ios::trunc);
  if (!text) {
    err << self << ": unable to create file " << text_name << "\n";
    return 1;
  }
  writeNoise(mean, sd, total, raw, text);
  // Closing flushes what is still buffered, so a late write error, such as a full disk, shows up
  // only in the test after both closes.
  raw.close();
  text.close();
  if (!raw || !text) {
    err << self << ": unable to write file " << (!raw ? raw_name : text_name) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tarn
