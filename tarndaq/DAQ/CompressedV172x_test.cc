/*
 * Checks that the compressed product keeps what it is given and refuses fragments it could not
 * rebuild. Most tests start from twoBoards, which supplies one fragment with metadata and one
 * without, so both paths through headerOnlyFrag are exercised. Expected values are compared with
 * the raw bytes of the source fragments or with the numbers packed into their header words. Error
 * tests cover indices past the end, a payload shorter than the header and a metadata record that
 * is too small.
 */
#include "tarndaq/DAQ/CompressedV172x.hh"

#include "tarndaq/DAQ/FragmentFixtures_test.hh"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tarn {
namespace {

using test::digitizerFragment;
using test::fragmentFromWords;

// The braces zero the whole record first, so bytes not set here are known when the copy is
// compared byte for byte. The value in unused shows that a copy must also carry fields without a
// meaning of their own.
V172xFragment::metadata sampleMetadata(uint32_t serial) {
  V172xFragment::metadata md{};
  md.serial_number = serial;
  std::memcpy(md.amc_firmware, "AMC0.9", 6);
  md.sample_bits = 14;
  md.sample_rate_MHz = 100;
  md.record_length = 512;
  md.post_trigger = 50;
  md.unused[2] = 0xBEEF;
  return md;
}

// Two boards: board 3 with metadata, board 17 without.
std::vector<artdaq::Fragment> twoBoards() {
  // The first argument is the event size in 32-bit words: 20 less 4 header words leaves 16 words,
  // or 32 samples at two per word; 36 leaves 32 words, or 64 samples. The board number sits in the
  // top five bits of the next argument, above the channel mask.
  std::vector<artdaq::Fragment> frags;
  frags.push_back(digitizerFragment(20, (3u << 27) | 0x03, 0x000042, 0x1111));
  // Must come before the next push_back, after which back() names board 17.
  frags.back().setMetadata(sampleMetadata(777));
  frags.push_back(digitizerFragment(36, (17u << 27) | 0xFF, 0xFFABCDEFu, 0x2222));
  return frags;
}

TEST(CompressedV172x, ConstructorPreparesOneEntryPerFragment) {
  CompressedV172x const c(twoBoards());
  ASSERT_EQ(c.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(c.fragment(i).empty());
    EXPECT_EQ(c.fragmentBitCount(i), 0u);
  }
  EXPECT_EQ(c.getAlgo(), CompressedV172x::AlgoUnknown);
}

TEST(CompressedV172x, EmptyFragmentVectorGivesEmptyProduct) {
  CompressedV172x const c(std::vector<artdaq::Fragment>{});
  EXPECT_EQ(c.size(), 0u);
  EXPECT_THROW(c.headerOnlyFrag(0), std::out_of_range);
}

TEST(CompressedV172x, HeaderOnlyFragRebuildsHeaderIdentityAndMetadata) {
  auto const frags = twoBoards();
  CompressedV172x const c(frags);

  struct Case {
    size_t index;
    artdaq::Fragment::sequence_id_t seq;
    artdaq::Fragment::fragment_id_t id;
    bool metadata;
    size_t total_adc_values;
  };
  // Bits 24-31 of header word 2 (0xFF of 0xFFABCDEF) never reach the sequence ID.
  Case const cases[] = {{0, 0x42, 3, true, 32}, {1, 0xABCDEF, 17, false, 64}};
  for (auto const& k : cases) {
    SCOPED_TRACE(k.index);
    artdaq::Fragment const f = c.headerOnlyFrag(k.index);
    EXPECT_EQ(f.sequenceID(), k.seq);
    EXPECT_EQ(f.fragmentID(), k.id);
    // Two 64-bit words are exactly the 16 header bytes, so no sample words came along; the
    // assertion also keeps the memcmp below inside the payload.
    ASSERT_EQ(f.dataSize(), 2u);
    EXPECT_EQ(std::memcmp(f.dataBegin(), frags[k.index].dataBegin(), 16), 0);
    // the copied header still describes the compressed fragment's samples
    EXPECT_EQ(V172xFragment(f).total_adc_values(), k.total_adc_values);
    // Stops the test on a mismatch, so that metadata is not read from a fragment that has none.
    ASSERT_EQ(f.hasMetadata(), k.metadata);
    if (k.metadata) {
      EXPECT_EQ(std::memcmp(f.metadata<V172xFragment::metadata>(),
                            frags[k.index].metadata<V172xFragment::metadata>(), 32),
                0);
    }
  }
}

TEST(CompressedV172x, IndicesBeyondTheProductThrowOutOfRange) {
  CompressedV172x c(twoBoards());
  // The const reference selects the const overload of fragment, which has its own bounds check.
  CompressedV172x const& cc = c;
  EXPECT_THROW(c.fragment(2), std::out_of_range);
  EXPECT_THROW(cc.fragment(2), std::out_of_range);
  EXPECT_THROW(c.fragmentBitCount(2), std::out_of_range);
  EXPECT_THROW(c.headerOnlyFrag(2), std::out_of_range);
  EXPECT_THROW(c.setFragmentBitCount(2, 5), std::out_of_range);
}

TEST(CompressedV172x, PayloadShorterThanTheHeaderIsRejected) {
  auto frags = twoBoards();
  // Placed after two good fragments, so the error has to report index 2 rather than simply the
  // first entry.
  frags.push_back(fragmentFromWords({20, 1}, 99, 5));  // 8 bytes
  try {
    CompressedV172x c(frags);
    FAIL() << "no exception";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "BadFragment");
    // The trailing space keeps an index such as 20 from matching.
    EXPECT_NE(e.explain_self().find("fragment 2 "), std::string::npos) << e.what();
    EXPECT_NE(e.explain_self().find("payload of 8 bytes"), std::string::npos) << e.what();
    EXPECT_NE(e.explain_self().find("sequence ID 99, fragment ID 5"), std::string::npos)
        << e.what();
  }
}

TEST(CompressedV172x, MetadataSmallerThanTheRecordIsRejected) {
  std::vector<artdaq::Fragment> frags{digitizerFragment(20, 0x01)};
  // A uint64_t is 8 bytes of metadata, while the record to be copied takes 32.
  frags[0].setMetadata(uint64_t{7});
  EXPECT_THROW(CompressedV172x{frags}, cet::exception);
}

TEST(CompressedV172x, CodeBitsAndCodingParametersAreKept) {
  CompressedV172x c(twoBoards());
  c.fragment(1) = {0x0123456789ABCDEFull, 0x1ull};
  // 65 bits fill the first word and use one bit of the second, so the count cannot be derived from
  // the number of words and has to be stored separately.
  c.setFragmentBitCount(1, 65);
  c.setMetadata(16, CompressedV172x::AlgoHuffman, 1);
  EXPECT_EQ(c.fragment(1).size(), 2u);
  EXPECT_EQ(c.fragmentBitCount(1), 65u);
  EXPECT_EQ(c.getAdcBits(), 16u);
  EXPECT_EQ(c.getAlgo(), CompressedV172x::AlgoHuffman);
  EXPECT_EQ(c.getBias(), 1);
}

TEST(CompressedV172x, MoveCarriesEveryMember) {
  CompressedV172x source(twoBoards());
  source.fragment(0) = {42};
  source.setFragmentBitCount(0, 6);
  source.setMetadata(14, CompressedV172x::AlgoSubexp1, -3);

  CompressedV172x target;
  // Only the target is examined from here on, because the moved-from source has unspecified
  // contents.
  target = std::move(source);
  ASSERT_EQ(target.size(), 2u);
  EXPECT_EQ(target.fragment(0), CompressedV172x::DataVec{42});
  EXPECT_EQ(target.fragmentBitCount(0), 6u);
  EXPECT_EQ(target.getAdcBits(), 14u);
  EXPECT_EQ(target.getAlgo(), CompressedV172x::AlgoSubexp1);
  EXPECT_EQ(target.getBias(), -3);
  EXPECT_TRUE(target.headerOnlyFrag(0).hasMetadata());
  // Board 17 comes from the moved header copy, and the metadata check above covers the moved
  // records and flags.
  EXPECT_EQ(target.headerOnlyFrag(1).fragmentID(), 17);

  CompressedV172x constructed(std::move(target));
  EXPECT_EQ(constructed.size(), 2u);
  EXPECT_EQ(constructed.getBias(), -3);
}

}  // namespace
}  // namespace tarn
