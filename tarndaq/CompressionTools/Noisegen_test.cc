// The noisegen program: usage, the digitised noise in both files, failures.
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/TestScratch.hh"
#include "tarndaq/Simulation/GaussianNoise.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace tarn {
namespace {

using testing::ProgramResult;
using testing::ScratchDir;
using testing::shellQuote;

std::string const noisegen = std::string(TARN_BIN_DIR) + "/noisegen";

// Runs the built program inside dir, so relative output names in args land in the scratch
// directory.
ProgramResult runNoisegen(ScratchDir const& dir, std::string const& args) {
  return testing::runIn(dir, shellQuote(noisegen) + " " + args);
}

// The expected files for the given counts: raw little-endian and text.
std::pair<std::string, std::string> filesFor(std::vector<unsigned> const& counts) {
  // Takes the counts once and derives both files from them, so the raw and text expectations
  // cannot disagree.
  std::ostringstream text;
  for (unsigned c : counts) text << c << '\n';
  return {testing::sampleBytes(counts), text.str()};
}

TEST(NoisegenProgram, PrintsUsageForFewerThanFourArguments) {
  ScratchDir dir;
  // The second case has three arguments, one short of the minimum.
  for (std::string const args : {"", "0 1 10"}) {
    ProgramResult const r = runNoisegen(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "usage: " + noisegen + " noise_mean noise_sd total_samples out_file\n\n" +
                         " typical mean = 0\n typical sd range is [1,7]\n");
  }
  // Confirms that the usage path creates no output file, although it returns 0 like a successful
  // run.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(NoisegenProgram, WritesConstantCountsWithoutSpread) {
  ScratchDir dir;
  struct Case {
    std::string args;
    std::vector<unsigned> counts;
  };
  // With sd 0 each sample equals the mean, so the whole file repeats one count. "abc" and "nan"
  // both read as 0 and give 512 like a plain 0. "-3" does not start with a digit, so it reads as a
  // total of 0, not as a huge wrapped number.
  for (auto const& c : std::vector<Case>{{"0 0 5 out", std::vector<unsigned>(5, 512)},
                                         {"140 0 3 out", std::vector<unsigned>(3, 4096)},
                                         {"-30 0 4 out", std::vector<unsigned>(4, 0)},
                                         {"7 0 2 out", std::vector<unsigned>(2, 691)},
                                         {"abc nan 2 out", std::vector<unsigned>(2, 512)},
                                         {"0 0 -3 out", {}},
                                         {"0 0 0 out", {}}}) {
    ProgramResult const r = runNoisegen(dir, c.args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.err, "");
    auto const [raw, text] = filesFor(c.counts);
    // Matters for the totals of 0: readFile returns an empty string for a missing file too, so
    // only this check shows that the file was created.
    ASSERT_TRUE(std::filesystem::exists(dir.file("out"))) << c.args;
    EXPECT_EQ(testing::readFile(dir.file("out")), raw) << c.args;
    EXPECT_EQ(testing::readFile(dir.file("out2")), text) << c.args;
  }
}

// The known first values of the generator seeded with 1234567, sd 3.
TEST(NoisegenProgram, DrawsSeededGaussianNoise) {
  ScratchDir dir;
  ProgramResult const r = runNoisegen(dir, "0 3 6 noise.bin");
  ASSERT_EQ(r.status, 0) << r.err;
  auto const [raw, text] = filesFor({344, 469, 634, 525, 486, 508});
  EXPECT_EQ(testing::readFile(dir.file("noise.bin")), raw);
  EXPECT_EQ(testing::readFile(dir.file("noise.bin2")), text);

  ASSERT_EQ(runNoisegen(dir, "2.5 4 20000 long.bin").status, 0);
  // Must use the default seed, as the program does; a library generator with the same mean and sd
  // then gives the same sequence.
  GaussianNoise noise(2.5, 4);
  std::vector<unsigned> counts;
  for (int i = 0; i < 20000; ++i) counts.push_back(Properties_t<12>::signalToADC(noise.next()));
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings of 40000
  // bytes.
  EXPECT_TRUE(testing::readFile(dir.file("long.bin")) == filesFor(counts).first);
}

TEST(NoisegenProgram, ReportsFilesItCannotCreate) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("adir2"));  // blocks the text file of "adir"
  struct Case {
    std::string args, named;
  };
  // The first two cases fail on the raw file. In the third the raw file "adir" can be created, and
  // the error must name the text file, "adir2".
  for (auto const& c : std::vector<Case>{{"0 1 5 no/such/out", "no/such/out"},
                                         {"0 1 5 adir2", "adir2"},
                                         {"0 1 5 adir", "adir2"}}) {
    ProgramResult const r = runNoisegen(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
}  // namespace tarn
