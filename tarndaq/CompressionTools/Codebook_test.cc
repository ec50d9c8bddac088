// The codebook program: usage, sample counting, both table files, failures,
// and the weighting of the counts.
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tarn {
namespace {

using testing::ProgramResult;
using testing::ScratchDir;
using testing::shellQuote;

// The full path also appears in the expected usage text, because the program prints its argv[0].
std::string const codebook = std::string(TARN_BIN_DIR) + "/codebook";

// args is pasted into the shell line unquoted, so it can hold several arguments, and '' in it
// passes an empty one.
ProgramResult runCodebook(ScratchDir const& dir, std::string const& args) {
  return testing::runIn(dir, shellQuote(codebook) + " " + args);
}

SymTable readBack(std::string const& file) {
  SymTable t;
  readTable(file.c_str(), t, 4096);
  return t;
}

// Covers no argument at all and one argument, the two counts below the minimum.
TEST(CodebookProgram, PrintsUsageForFewerThanTwoArguments) {
  ScratchDir dir;
  for (std::string const args : {"", "train.bin"}) {
    ProgramResult const r = runCodebook(dir, args);
    // The program returns -1, and the shell sees only the low eight bits of an exit status, hence
    // 255.
    EXPECT_EQ(r.status, 255) << "args: " << args;
    EXPECT_EQ(r.err, "Usage: " + codebook +
                         " training_set_file_name table_output_file_name [max_samples]\n");
  }
  // Holds only because runIn deletes its captured .stderr file before returning.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Five bytes: two samples of 512 and an odd byte. Counting both gives 512 a
// shorter code than the rest; counting one leaves all 4096 counts equal.
TEST(CodebookProgram, HonoursMaxSamplesOnlyAsTheThirdOfThreeArguments) {
  ScratchDir dir;
  testing::writeFile(dir.file("train.bin"), testing::sampleBytes({512, 512}) + "\x07");
  struct Case {
    std::string extra;
    bool both_counted;
  };
  // "0" and "x" both read as 0, which means no limit. With "1 extra" there are four arguments, so
  // the 1 is never taken as a limit and both samples count.
  for (auto const& c : std::vector<Case>{
           {"", true}, {"0", true}, {"1", false}, {"2", true}, {"x", true}, {"1 extra", true}}) {
    ProgramResult const r = runCodebook(dir, "train.bin table.txt " + c.extra);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    SymTable const t = readBack(dir.file("table.txt"));
    ASSERT_EQ(t.size(), 4096u);
    // 4096 equal counts fill a tree exactly 12 levels deep, so a code under 12 bits shows that 512
    // was counted twice.
    EXPECT_EQ(t[512].bit_count_ < 12, c.both_counted) << "extra arguments: " << c.extra;
  }
}

// Checks code lengths on a training set whose tree can be worked out by hand, and that the two
// output files hold the same code.
TEST(CodebookProgram, WritesTableAndWireFormForTwoValueTrainingSet) {
  ScratchDir dir;
  std::vector<unsigned> samples;
  // 512 and 513 occur 2500 times each.
  for (int i = 0; i < 5000; ++i) samples.push_back(512 + i % 2);
  samples.push_back(60000);  // not a 12-bit value: not counted
  testing::writeFile(dir.file("train.bin"), testing::sampleBytes(samples));

  ProgramResult const r = runCodebook(dir, "train.bin out.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  SymTable const table = readBack(dir.file("out.txt"));
  SymTable wire = readBack(dir.file("out.txt_reversed.txt"));
  ASSERT_EQ(table.size(), 4096u);
  // Rows must be in symbol order, since the lookups by index below take table[512] to be the row
  // of symbol 512.
  for (std::size_t s = 0; s < table.size(); ++s) ASSERT_EQ(table[s].sym_, s);

  std::size_t const short512 = table[512].bit_count_, short513 = table[513].bit_count_;
  // The 4094 other values weigh 1 each, 4094 together. The two branches of 2500 are joined to 5000
  // before meeting those 4094 at the root, which gives 512 and 513 two bits each.
  EXPECT_LE(std::max(short512, short513), 2u);
  for (auto const& row : table) {
    if (row.sym_ == 512 || row.sym_ == 513) continue;
    // The other 4094 values share one subtree below a first bit. It is 11 or 12 levels deep, so
    // their codes have 12 or 13 bits.
    ASSERT_GE(row.bit_count_, 12u) << row.sym_;
  }

  // Reversing the codes of the wire form must give back the table form, row for row.
  reverseCodes(wire);
  EXPECT_EQ(wire, table);
}

// Two failures on the input side and two on the output side; each must end in status 1 and a
// message with the file's name.
TEST(CodebookProgram, ReportsUnreadableInputAndUnwritableOutput) {
  ScratchDir dir;
  testing::writeFile(dir.file("train.bin"), testing::sampleBytes({1, 2, 3}));
  std::filesystem::create_directory(dir.file("adir"));
  struct Case {
    std::string args, named;
  };
  // In turn: an input that does not exist, a directory as input, an output in a directory that
  // does not exist, and a directory as output.
  for (auto const& c : std::vector<Case>{{"missing.bin out.txt", "missing.bin"},
                                         {"adir out.txt", "adir"},
                                         {"train.bin no/such/out.txt", "no/such/out.txt"},
                                         {"train.bin adir", "adir"}}) {
    ProgramResult const r = runCodebook(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
  }
  // The first two cases name out.txt as output, so this shows that a failed input leaves no table
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

// A training set of a noisy baseline: 20000 samples over the values 500 .. 524.
std::string noisyBaseline() {
  std::vector<unsigned> samples;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    // The 32-bit product wraps, which is well defined for uint32_t and keeps the sequence the same
    // on every run. a and b each lie in 0 .. 12, so their sum lies in 0 .. 24.
    x = x * 1103515245u + 12345u;
    unsigned const a = (x >> 16) % 13, b = (x >> 8) % 13;
    samples.push_back(500 + a + b);  // a triangle around 512
  }
  return testing::sampleBytes(samples);
}

// Total length of the baseline samples when coded with t. It regenerates them rather than reading
// the file, so the seed, the step and the two shifts must stay the same as in noisyBaseline.
uint64_t codedBitsOfBaseline(SymTable const& t) {
  uint64_t bits = 0;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    bits += t[500 + (x >> 16) % 13 + (x >> 8) % 13].bit_count_;
  }
  return bits;
}

// Compares three runs on one training set: without the flag, with a share of 1, and with a small
// share that really changes the weights.
TEST(CodebookProgram, WeightsTheCountsWithTheUnseenShareFlag) {
  ScratchDir dir;
  testing::writeFile(dir.file("train.bin"), noisyBaseline());
  ASSERT_EQ(runCodebook(dir, "train.bin plain.txt").status, 0);
  // A share of 1 is the plain table, bit for bit, in both files.
  ProgramResult const one = runCodebook(dir, "train.bin one.txt --unseen-share 1");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(testing::readFile(dir.file("one.txt")), testing::readFile(dir.file("plain.txt")));
  EXPECT_EQ(testing::readFile(dir.file("one.txt_reversed.txt")),
            testing::readFile(dir.file("plain.txt_reversed.txt")));

  ProgramResult const w = runCodebook(dir, "train.bin w.txt --unseen-share 0.001");
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.err, "");
  SymTable const plain = readBack(dir.file("plain.txt"));
  SymTable const weighted = readBack(dir.file("w.txt"));
  SymTable wire = readBack(dir.file("w.txt_reversed.txt"));
  reverseCodes(wire);
  EXPECT_EQ(wire, weighted);
  ASSERT_EQ(weighted.size(), 4096u);
  uint64_t kraft = 0;  // scaled by 2^63: a complete code has 2^63
  for (SymCode const& r : weighted) {
    ASSERT_LE(r.bit_count_, 28u) << r.sym_;
    // Each code of n bits takes up 2^(63-n) of the space: 4096 codes of 12 bits would add 2^51
    // each and reach 2^63 exactly.
    kraft += uint64_t{1} << (63 - r.bit_count_);
  }
  // A smaller sum would mean unused bit patterns, a larger one that the codes cannot form a prefix
  // code.
  EXPECT_EQ(kraft, uint64_t{1} << 63);
  // The unseen values move out of the way: their codes grow, the training
  // set's shrink.
  EXPECT_GT(weighted[0].bit_count_, plain[0].bit_count_);
  EXPECT_LT(codedBitsOfBaseline(weighted), codedBitsOfBaseline(plain));
}

// The flag pair must be removed before the arguments are counted, and a bad share must stop the
// run before any file is written.
TEST(CodebookProgram, UnseenShareFlagKeepsThePositionalArguments) {
  ScratchDir dir;
  testing::writeFile(dir.file("train.bin"), testing::sampleBytes({512, 512}) + "\x07");
  struct Case {
    std::string args;
    int status;
    bool both_counted;  // for status 0
  };
  // The fourth case has a valid share but only one argument left after it, so it ends in the usage
  // text. The last four fail on the share itself: zero, above 1, trailing text, and empty.
  for (auto const& c : std::vector<Case>{{"train.bin t.txt 1 --unseen-share 1", 0, false},
                                         {"train.bin t.txt --unseen-share 1", 0, true},
                                         {"train.bin t.txt 1 extra --unseen-share 1", 0, true},
                                         {"train.bin --unseen-share 0.5", 255, false},
                                         {"train.bin t.txt --unseen-share 0", 2, false},
                                         {"train.bin t.txt --unseen-share 1.5", 2, false},
                                         {"train.bin t.txt --unseen-share 0.5x", 2, false},
                                         {"train.bin t.txt --unseen-share ''", 2, false}}) {
    // Removes the table of an earlier successful case; otherwise the check that a failing case
    // writes nothing would find the old file.
    std::filesystem::remove(dir.file("t.txt"));
    ProgramResult const r = runCodebook(dir, c.args);
    ASSERT_EQ(r.status, c.status) << c.args << ": " << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("--unseen-share takes a number"), std::string::npos) << r.err;
    }
    if (c.status == 255) {
      // Position 0: no other message may come before the usage text.
      EXPECT_EQ(r.err.find("Usage: "), 0u) << r.err;
    }
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("t.txt"))) << c.args;
      continue;
    }
    SymTable const t = readBack(dir.file("t.txt"));
    ASSERT_EQ(t.size(), 4096u);
    EXPECT_EQ(t[512].bit_count_ < 12, c.both_counted) << c.args;
  }
}

}  // namespace
}  // namespace tarn
