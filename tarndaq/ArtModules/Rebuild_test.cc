// Rebuilding fragments from compressed entries: the size of the rebuilt
// payload, the copied identity and metadata, and the checks of entries that
// may come from a damaged file.
#include "tarndaq/ArtModules/Rebuild.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarn {
namespace {

// A digitizer fragment of board 17, event counter 0xABCDEF, whose header
// announces event_size words, with payload_words words of payload.
artdaq::Fragment digitizer(uint32_t event_size, std::size_t payload_words, bool metadata) {
  // The sequence ID is 5 here, while a rebuilt fragment must carry the event counter 0xABCDEF, so
  // a shell that merely kept the old ID would fail the test.
  artdaq::Fragment f(payload_words, 5, 17);
  // Board 17 sits in the top 5 bits of the second word. The third has 0xFF above the 24-bit event
  // counter, which the rebuilt sequence ID must not include.
  uint32_t const header[4] = {event_size, (17u << 27) | 0xFFu, 0xFFABCDEFu, 99u};
  std::memcpy(f.dataBegin(), header, sizeof header);
  if (metadata) {
    V172xFragment::metadata md{};
    md.serial_number = 4242;
    f.setMetadata(md);
  }
  return f;
}

// Category and text of the refusal, or "" when entry i is accepted. Only cet::exception is caught;
// another type escapes and fails the test.
std::string errorOf(CompressedV172x const& p, std::size_t i) {
  try {
    rebuildShell(p, i);
  } catch (cet::exception const& e) {
    return e.category() + ": " + e.explain_self();
  }
  return "";
}

TEST(Rebuild, ShellHasRoomForTheAnnouncedSamplesAndTheCopiedIdentity) {
  std::vector<artdaq::Fragment> frags;
  frags.push_back(digitizer(1003, 502, true));  // 1998 samples, 3996 bytes
  frags.push_back(digitizer(4, 2, false));      // no samples
  CompressedV172x const p(frags);
  artdaq::Fragment const a = rebuildShell(p, 0);
  EXPECT_EQ(a.dataSize(), 502u);
  EXPECT_EQ(a.sequenceID(), 0xABCDEFu);
  EXPECT_EQ(a.fragmentID(), 17u);
  ASSERT_TRUE(a.hasMetadata());
  EXPECT_EQ(a.metadata<V172xFragment::metadata>()->serial_number, 4242u);
  V172xFragment const overlay(a);
  // The payload has 502 * 8 = 4016 bytes, the header and samples fill 16 + 3996 = 4012, which
  // leaves 4 bytes of padding.
  EXPECT_EQ(
      reinterpret_cast<char const*>(a.dataEnd()) - reinterpret_cast<char const*>(overlay.dataEnd()),
      4);
  // Starts behind the 2 header words, so it covers the sample room and the padding.
  EXPECT_TRUE(std::all_of(a.dataBegin() + 2, a.dataEnd(), [](uint64_t w) { return w == 0; }));
  artdaq::Fragment const b = rebuildShell(p, 1);
  // An event_size of 4 is the smallest one accepted: the shell is the header alone.
  EXPECT_EQ(b.dataSize(), 2u);
  EXPECT_FALSE(b.hasMetadata());
}

TEST(Rebuild, DamagedEntriesAreRefusedBeforeDecoding) {
  std::vector<artdaq::Fragment> frags;
  frags.push_back(digitizer(6, 3, false));
  frags.push_back(digitizer(3, 2, false));  // event_size below the header
  CompressedV172x p(frags);
  // One word holds 64 bits, so a count of 65 is the smallest that must be refused.
  p.fragment(0).assign(1, 0);
  p.setFragmentBitCount(0, 65);
  EXPECT_NE(errorOf(p, 0).find("BadCompressedProduct: compressed entry 0 claims 65 code bits"),
            std::string::npos)
      << errorOf(p, 0);
  // Exactly full is still valid; this also repairs entry 0 for the rebuild below, so that entry 1
  // is the one that stops it.
  p.setFragmentBitCount(0, 64);
  EXPECT_EQ(errorOf(p, 0), "");
  EXPECT_NE(errorOf(p, 1).find("event_size 3"), std::string::npos) << errorOf(p, 1);
  bool called = false;
  EXPECT_THROW(rebuildFragments(
                   p, [&](reg_type, DataVec const&, adc_type*, adc_type const*) { called = true; }),
               cet::exception);
  EXPECT_TRUE(called);  // entry 0 was fine; entry 1 stopped the rebuild
}

TEST(Rebuild, DecoderGetsTheEntryAndExactlyTheSampleRange) {
  std::vector<artdaq::Fragment> frags;
  frags.push_back(digitizer(7, 4, false));  // 6 samples
  CompressedV172x p(frags);
  p.fragment(0).assign({11, 12});
  // 70 bits need two words, so both must reach the decoder, along with the count itself.
  p.setFragmentBitCount(0, 70);
  auto const out = rebuildFragments(
      p, [](reg_type bits, DataVec const& words, adc_type* beg, adc_type const* end) {
        EXPECT_EQ(bits, 70u);
        EXPECT_EQ(words, (DataVec{11, 12}));
        ASSERT_EQ(end - beg, 6);
        // Writes 1 to 6, since v is raised before it is stored; the whole range is filled and
        // nothing beyond it.
        for (adc_type v = 0; beg != end; ++beg) *beg = ++v;
      });
  ASSERT_EQ(out.size(), 1u);
  V172xFragment const overlay(out[0]);
  EXPECT_EQ(std::vector<adc_type>(overlay.dataBegin(), overlay.dataEnd()),
            (std::vector<adc_type>{1, 2, 3, 4, 5, 6}));
  // 16 header bytes and 12 sample bytes make 3.5 words, rounded up to 4.
  EXPECT_EQ(out[0].dataSize(), 4u);
  EXPECT_TRUE(rebuildFragments(CompressedV172x(std::vector<artdaq::Fragment>{}),
                               [](reg_type, DataVec const&, adc_type*, adc_type const*) {})
                  .empty());
}

}  // namespace
}  // namespace tarn
