/*
 * Writes raw 32-bit words into a fragment, lays a V1495Fragment over it and compares what the
 * accessors return with the bits put in. The field tests start from a zeroed record and fill
 * neighbouring bits with noise, so a wrong shift or mask changes the result. The remaining tests
 * cover the record's length and the metadata stored beside the payload.
 */
#include "tarndaq/DAQ/V1495Fragment.hh"

#include "tarndaq/DAQ/FragmentFixtures_test.hh"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {

using test::fragmentFromWords;

// Thirteen words equal pod_size(); with one fewer, fast_verify() fails.
std::vector<uint32_t> triggerWords() {
  return std::vector<uint32_t>(13, 0);
}

TEST(V1495Fragment, FieldsIgnoreTheirNeighbours) {
  auto w = triggerWords();
  w[0] = 0x1234ABCDu;  // run 0x1234 above length and firmware bytes
  w[1] = 0x5A5A7FFFu;  // trigger type 7 whatever bits 0-11 and 16-31 hold
  // Two fields share this word: the low half gives trigger_mask 4, the high half majority_setup 3.
  w[2] = 0x00030004u;
  w[3] = 0xFF00BEEFu;  // bits 24-31 never reach gps_coarse
  w[4] = 49999999u;
  w[5] = 11;
  w[8] = 0xCAFEF00Du;
  w[10] = 100;
  w[11] = 200;
  w[12] = 300;
  auto const f = fragmentFromWords(w);
  V1495Fragment const v(f);
  EXPECT_EQ(v.run_number(), 0x1234);
  EXPECT_EQ(v.trigger_type(), V1495Fragment::tpc);
  EXPECT_EQ(v.status_register(), 0x5A5Au);
  EXPECT_EQ(v.trigger_mask(), 4u);
  EXPECT_EQ(v.majority_setup(), 3u);
  EXPECT_EQ(v.gps_coarse(), 0x00BEEFu);
  EXPECT_EQ(v.gps_fine(), 49999999u);
  EXPECT_EQ(v.gps_pps(), 11u);
  EXPECT_EQ(v.trigger_counter(), 0xCAFEF00Du);
  EXPECT_EQ(v.total_inhibit_time_us(), 100u);
  EXPECT_EQ(v.incremental_inhibit_time_20ns(), 200u);
  EXPECT_EQ(v.live_time_20ns(), 300u);
  EXPECT_TRUE(v.fast_verify());
}

TEST(V1495Fragment, TriggerTypeIsTheTopNibbleOfTriggerId) {
  for (uint32_t t = 0; t < 16; ++t) {
    auto w = triggerWords();
    // Sets every bit except 12-15, so for t = 0 the word is 0xFFFF0FFF and must still read as type
    // 0.
    w[1] = (t << 12) | 0xFFFF0FFFu;
    auto const f = fragmentFromWords(w);
    EXPECT_EQ(static_cast<uint32_t>(V1495Fragment(f).trigger_type()), t);
  }
}

TEST(V1495Fragment, ChannelInTriggerReadsTheFortyBitPattern) {
  struct Case {
    uint32_t low, high;
    std::vector<int> in_trigger;
  };
  // Channels 0-31 are the bits of word 6 and channels 32-39 are bits 0-7 of word 7. High word 0x10
  // has bit 4 set, hence channel 32 + 4 = 36.
  Case const cases[] = {
      {0x00000000u, 0x00000000u, {}},
      {0x00000001u, 0x00000000u, {0}},
      {0x80000000u, 0x00000001u, {31, 32}},
      // bits 8-31 of word 7 are not part of the pattern
      {0x00000000u, 0xFFFFFF80u, {39}},
      {0x00010200u, 0x00000010u, {9, 16, 36}},
  };
  for (auto const& c : cases) {
    auto w = triggerWords();
    w[6] = c.low;
    w[7] = c.high;
    auto const f = fragmentFromWords(w);
    V1495Fragment const v(f);
    std::vector<int> got;
    for (int ch = 0; ch < 40; ++ch)
      if (v.channel_in_trigger(ch)) got.push_back(ch);
    EXPECT_EQ(got, c.in_trigger) << std::hex << c.low << " " << c.high;
    // Both neighbours of the valid range 0-39 must answer false whatever the pattern holds.
    EXPECT_FALSE(v.channel_in_trigger(-1));
    EXPECT_FALSE(v.channel_in_trigger(40));
  }
}

TEST(V1495Fragment, FastVerifyNeedsTheWholeRecord) {
  auto const short_frag = fragmentFromWords(std::vector<uint32_t>(12, 0));
  EXPECT_FALSE(V1495Fragment(short_frag).fast_verify());
  EXPECT_EQ(V1495Fragment::pod_size(), 13u);
}

TEST(V1495Fragment, MetadataRecord) {
  V1495Fragment::metadata md{};
  md.trigger_time.tv_sec = 1400000000;
  md.trigger_time.tv_usec = 123456;
  md.firmware_version = 0x21;
  // A negative value shows that the field keeps its sign.
  md.threshold = -5;
  auto f = fragmentFromWords(triggerWords());
  f.setMetadata(md);
  EXPECT_EQ(f.sizeBytesMetadata(), 24u);
  auto const* back = f.metadata<V1495Fragment::metadata>();
  EXPECT_EQ(back->trigger_time.tv_sec, 1400000000);
  EXPECT_EQ(back->trigger_time.tv_usec, 123456);
  EXPECT_EQ(back->firmware_version, 0x21);
  EXPECT_EQ(back->threshold, -5);
}

}  // namespace
}  // namespace tarn
