// Reading raw sample files block by block.
#include "tarndaq/Compression/BlockReader.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include <gtest/gtest.h>

#include <fstream>

namespace tarn {
namespace {

TEST(BlockReader, DeliversBlocksOfAtMost32768Samples) {
  struct Case {
    std::size_t bytes;
    std::vector<reg_type> blocks;
  };
  // 70000 bytes are 35000 samples: a full block of 32768, then 2232, then the 0 that marks the
  // end.
  std::vector<Case> const cases{
      {70000, {32768, 2232, 0}},
      {65536, {32768, 0}},
      {65537, {32768, 0}},  // a lone last byte is no sample
      {3, {1, 0}},
      {1, {0}},
      {0, {0}},
  };
  testing::ScratchDir dir;
  for (auto const& c : cases) {
    std::vector<unsigned> samples(c.bytes / 2);
    // The factor is odd, so modulo 65536 no value repeats within the at most 35000 samples, and a
    // misplaced sample shows up.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i * 7919) & 0xffff;
    std::string bytes = testing::sampleBytes(samples);
    if (c.bytes % 2) bytes.push_back('\x5a');
    testing::writeFile(dir.file("raw.bin"), bytes);

    std::ifstream ifs(dir.file("raw.bin"), std::ios::binary);
    BlockReader reader(ifs);
    // Not empty, so that the check for an untouched out means something even when the first call
    // returns 0, as with 0 or 1 bytes.
    ADCCountVec out{1, 2, 3};
    std::size_t offset = 0;
    for (reg_type const expected : c.blocks) {
      ADCCountVec const before = out;
      reg_type const n = reader.next(out);
      ASSERT_EQ(n, expected) << c.bytes << " bytes, at sample " << offset;
      if (n == 0) {
        EXPECT_EQ(out, before) << "out must be untouched at the end";
        continue;
      }
      ASSERT_EQ(out.size(), n);
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], samples[offset + i]) << c.bytes << " bytes, sample " << offset + i;
      offset += n;
    }
    // The blocks together must cover every whole sample, with none lost between two calls.
    EXPECT_EQ(offset, samples.size());
  }
}

}  // namespace
}  // namespace tarn
