/*
 * Checks the digitizer overlay against fragments whose contents are known in advance. Header tests
 * pass raw words through fragmentFromWords; sample tests use digitizerFragment, which takes an
 * event size and a channel mask and numbers the samples 0, 1, 2 and so on. A sample's value is
 * therefore its own offset, which lets the block tests prove where a pointer lands by reading
 * through it. The last test confirms that attaching metadata leaves the payload readable.
 */
#include "tarndaq/DAQ/V172xFragment.hh"

#include "tarndaq/DAQ/FragmentFixtures_test.hh"

#include <gtest/gtest.h>

#include <cstring>

namespace tarn {
namespace {

using test::digitizerFragment;
using test::fragmentFromWords;

// The raw words w0 to w2 come first, then the values the accessors must return for them. Word 3 is
// the same in all cases and is set in the loop.
struct HeaderCase {
  uint32_t w0, w1, w2;
  size_t event_size;
  unsigned board_id, channel_mask, pattern, enabled;
  uint32_t event_counter;
};

TEST(V172xFragment, HeaderFieldsAreShiftedAndMasked) {
  HeaderCase const cases[] = {
      // board 31, no channels
      {4, 0xF8000000u, 0, 4, 31, 0x00, 0x0000, 0, 0},
      // board 0, all channels
      {4, 0x000000FFu, 0, 4, 0, 0xFF, 0x0000, 8, 0},
      // reserved bits of word 2 never reach the event counter
      {4, 0x00000001u, 0xFF123456u, 4, 0, 0x01, 0x0000, 1, 0x123456},
      // top four bits of word 0 never reach event_size
      {0xA0000010u, 0x00000001u, 0, 16, 0, 0x01, 0x0000, 1, 0},
      // pattern in bits 8-23, unused bits 24-26 ignored
      {4, 0x0FABCD55u, 0, 4, 1, 0x55, 0xABCD, 4, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.w0 << " " << c.w1 << " " << c.w2);
    auto const f = fragmentFromWords({c.w0, c.w1, c.w2, 0xDEADBEEFu});
    V172xFragment const v(f);
    EXPECT_EQ(v.event_size(), c.event_size);
    EXPECT_EQ(v.board_id(), c.board_id);
    EXPECT_EQ(v.channel_mask(), c.channel_mask);
    EXPECT_EQ(v.pattern(), c.pattern);
    EXPECT_EQ(v.enabled_channels(), c.enabled);
    EXPECT_EQ(v.event_counter(), c.event_counter);
    EXPECT_EQ(v.trigger_time_tag(), 0xDEADBEEFu);
    for (int ch = 0; ch < 8; ++ch)
      EXPECT_EQ(v.channel_present(ch), ((c.channel_mask >> ch) & 1) != 0);
  }
}

TEST(V172xFragment, SamplesFollowTheHeaderLowHalfFirst) {
  auto const f = digitizerFragment(7, 0x01);  // 3 sample words, 6 samples, padded
  V172xFragment const v(f);
  // An ASSERT, because the loop below would read beyond the samples if the count were wrong.
  ASSERT_EQ(v.total_adc_values(), 6u);
  EXPECT_EQ(reinterpret_cast<char const*>(v.dataBegin()),
            reinterpret_cast<char const*>(f.dataBegin()) + 16);
  ASSERT_EQ(v.dataEnd() - v.dataBegin(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.dataBegin()[i], i);
}

TEST(V172xFragment, HeaderOnlyEventHasNoSamples) {
  // Event size 4 is the header alone: (4 - 4) * 2 = 0 samples, shared among eight enabled
  // channels, is still 0 each.
  auto const f = digitizerFragment(4, 0xFF);
  V172xFragment const v(f);
  EXPECT_EQ(v.total_adc_values(), 0u);
  EXPECT_EQ(v.dataBegin(), v.dataEnd());
  EXPECT_EQ(v.adc_values_for_channel(), 0u);
}

// per_channel is (event_size - 4) * 2 divided by the number of mask bits. For 104 and 0x5A that is
// 200 samples over 4 channels, so 50.
struct BlockCase {
  uint32_t event_size;
  uint32_t mask;
  size_t per_channel;
};

TEST(V172xFragment, ChannelBlocksAreConsecutiveInChannelOrder) {
  BlockCase const cases[] = {
      {1004, 0xFF, 250},   // 2000 samples, 8 channels
      {1004, 0x0B, 666},   // 3 channels: truncated
      {1004, 0x80, 2000},  // one channel, the last
      {104, 0x5A, 50},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask);
    auto const f = digitizerFragment(c.event_size, c.mask);
    V172xFragment const v(f);
    ASSERT_EQ(v.adc_values_for_channel(), c.per_channel);
    // Moves on by one block per present channel only. Mask 0x0B gives starts 0, 666 and 1332 for
    // channels 0, 1 and 3.
    adc_type const* expected = v.dataBegin();
    for (int ch = 0; ch < 8; ++ch) {
      // Tested before absent channels are skipped, because the block length must hold for them
      // too.
      EXPECT_EQ(v.chDataEnd(ch) - v.chDataBegin(ch), static_cast<long>(c.per_channel));
      if (!v.channel_present(ch)) continue;
      EXPECT_EQ(v.chDataBegin(ch), expected) << "channel " << ch;
      // Not an equality: three blocks of 666 cover 1998 of 2000 samples, and the last two belong
      // to no block.
      EXPECT_LE(v.chDataEnd(ch), v.dataEnd());
      // the block's first sample is its offset in the sample stream
      EXPECT_EQ(*v.chDataBegin(ch), static_cast<adc_type>(expected - v.dataBegin()));
      expected += c.per_channel;
    }
  }
}

TEST(V172xFragment, AbsentChannelOneStillGivesThePerChannelCount) {
  auto const f = digitizerFragment(1004, 0x01);
  V172xFragment const v(f);
  EXPECT_FALSE(v.channel_present(1));
  EXPECT_EQ(v.chDataEnd(1) - v.chDataBegin(1), 2000);
}

TEST(V172xFragment, EmptyChannelMaskGivesNoBlocksInsteadOfDividingByZero) {
  // The event still has 2000 samples, so only the check for zero channels prevents the division.
  auto const f = digitizerFragment(1004, 0x00);
  V172xFragment const v(f);
  EXPECT_EQ(v.adc_values_for_channel(), 0u);
  EXPECT_EQ(v.chDataBegin(1), v.dataBegin());
  EXPECT_EQ(v.chDataEnd(1), v.chDataBegin(1));
}

TEST(V172xFragment, ChannelNumbersOutsideTheBoardAreNotPresent) {
  auto const f = digitizerFragment(1004, 0xFF);
  V172xFragment const v(f);
  for (int ch : {-1, 8, 40}) EXPECT_FALSE(v.channel_present(ch)) << ch;
  // -3 is clamped to channel 0 and 9 to 8. With all eight blocks of 250 samples below it, 8 lands
  // on dataEnd().
  EXPECT_EQ(v.chDataBegin(-3), v.dataBegin());
  EXPECT_EQ(v.chDataBegin(9), v.dataEnd());
}

TEST(V172xFragment, MetadataTravelsAsArtdaqMetadata) {
  // The braces zero the fields not set below, including unused, so the memcmp compares defined
  // bytes.
  V172xFragment::metadata md{};
  md.serial_number = 0x01020304;
  // Fills all six bytes and leaves no terminator, so the field must not be read as a C string.
  std::memcpy(md.roc_firmware, "ROC4.5", 6);
  md.sample_bits = 12;
  md.sample_rate_MHz = 250;
  md.record_length = 2000;
  md.post_trigger = 80;
  auto f = digitizerFragment(1004, 0xFF);
  f.setMetadata(md);
  ASSERT_TRUE(f.hasMetadata());
  EXPECT_EQ(f.sizeBytesMetadata(), 32u);
  auto const* back = f.metadata<V172xFragment::metadata>();
  EXPECT_EQ(std::memcmp(back, &md, sizeof md), 0);
  // the payload, and so the overlay, is unchanged behind the metadata
  V172xFragment const v(f);
  EXPECT_EQ(v.total_adc_values(), 2000u);
  EXPECT_EQ(v.dataBegin()[1999], 1999);
}

}  // namespace
}  // namespace tarn
