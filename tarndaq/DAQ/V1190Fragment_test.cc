/*
 * Tests the TDC overlay on hand-built words. Raw values are composed with shifts that place the
 * kind in bits 27-31 and the fields below it, then read back through the accessors. Fields are
 * often filled with ones or set beside non-zero neighbours, so a wrong shift or mask changes the
 * result. Reads of a field that the word's kind lacks must throw, and the message is compared in
 * full.
 */
#include "tarndaq/DAQ/V1190Fragment.hh"

#include "tarndaq/DAQ/FragmentFixtures_test.hh"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

namespace tarn {
namespace {

using test::fragmentFromWords;
typedef V1190Fragment::Word Word;

// Word keeps its value private and has no constructor that takes one, so the raw bits are copied
// in; the assertion guards that copy.
Word wordOf(uint32_t raw) {
  static_assert(std::is_trivially_copyable<Word>::value, "a Word is a raw TDC word");
  Word w;
  std::memcpy(static_cast<void*>(&w), &raw, sizeof raw);
  return w;
}

// Returns the exception text, or "no exception" when the read succeeds, so a missing throw shows
// up as a plain string mismatch in the caller.
std::string wrongWordMessage(std::function<void()> const& read) {
  try {
    read();
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "WrongV1190Word");
    return e.explain_self();
  }
  return "no exception";
}

TEST(V1190Fragment, PayloadHoldsTwoWordsPerArtdaqWord) {
  // Six 32-bit words make 3 artdaq words. The kinds come from the top five bits: 0x40000120 >> 27
  // is 8, 0x08000000 >> 27 is 1 and 0x80000000 >> 27 is 16.
  auto const f = fragmentFromWords({0x40000120u, 0x08000000u, 1, 2, 3, 0x80000000u});
  ASSERT_EQ(f.dataSize(), 3u);
  V1190Fragment const v(f);
  ASSERT_EQ(v.dataEnd() - v.dataBegin(), 6);
  EXPECT_EQ(v.dataBegin()[0].type(), Word::global_header);
  EXPECT_EQ(v.dataBegin()[1].type(), Word::tdc_header);
  EXPECT_EQ(v.dataBegin()[5].type(), Word::trailer);

  artdaq::Fragment const empty;
  V1190Fragment const e(empty);
  EXPECT_EQ(e.dataBegin(), e.dataEnd());
}

TEST(V1190Fragment, GlobalHeaderEventCountIgnoresGeo) {
  // bits 27-31 01000, event count 9 in bits 5-26, geo 0x1F in bits 0-4
  Word const w = wordOf((8u << 27) | (9u << 5) | 0x1Fu);
  EXPECT_EQ(w.type(), 8);
  EXPECT_EQ(w.event_count(), 9u);
  EXPECT_EQ(w.geo(), 0x1F);
  // Ones in bits 5-26 give the largest 22-bit event count, 0x3FFFFF.
  EXPECT_EQ(wordOf((8u << 27) | 0x07FFFFE0u).event_count(), 0x3FFFFFu);
}

TEST(V1190Fragment, FieldsOfEachWordKind) {
  Word const tdc_head = wordOf((1u << 27) | (2u << 24) | (0xABCu << 12) | 0x123u);
  EXPECT_EQ(tdc_head.tdc(), 2);
  EXPECT_EQ(tdc_head.event_id(), 0xABC);
  EXPECT_EQ(tdc_head.bunch_id(), 0x123);

  // A measurement has kind 0, so no kind bits are set; every other bit is one.
  Word const meas = wordOf((1u << 26) | (0x7Fu << 19) | 0x7FFFFu);
  EXPECT_TRUE(meas.trailing_edge());
  EXPECT_EQ(meas.channel(), 0x7F);
  EXPECT_EQ(meas.measurement(), 0x7FFFFu);
  EXPECT_FALSE(wordOf(5u << 19).trailing_edge());

  Word const tdc_trail = wordOf((3u << 27) | (1u << 24) | (0x00Fu << 12) | 0xFFFu);
  EXPECT_EQ(tdc_trail.tdc(), 1);
  EXPECT_EQ(tdc_trail.event_id(), 0x00F);
  EXPECT_EQ(tdc_trail.tdc_word_count(), 0xFFFu);

  // Ones fill bits 0-23, yet error_flags() keeps only bits 0-14, giving 0x7FFF.
  Word const err = wordOf((4u << 27) | (3u << 24) | 0xFFFFFFu);
  EXPECT_EQ(err.tdc(), 3);
  EXPECT_EQ(err.error_flags(), 0x7FFF);

  EXPECT_EQ(wordOf((17u << 27) | 0x7FFFFFFu).extended_time_tag(), 0x7FFFFFFu);

  Word const trail = wordOf((16u << 27) | (5u << 24) | (0xFFFFu << 5) | 0x0Au);
  EXPECT_EQ(trail.status(), 5);
  EXPECT_EQ(trail.word_count(), 0xFFFFu);
  EXPECT_EQ(trail.geo(), 0x0A);
}

TEST(V1190Fragment, ReadingAFieldOfAnotherKindThrowsWrongV1190Word) {
  struct Case {
    uint32_t raw;
    std::function<void(Word const&)> read;
    std::string message;
  };
  // An accessor that accepts several kinds reports the first: tdc() takes 1, 3 and 4, and its
  // message says 1. Kind 31 has no enumerator but is still reported by number.
  Case const cases[] = {
      {0x00000005u, [](Word const& w) { w.event_count(); }, "type is 0 while request is for 8"},
      {24u << 27, [](Word const& w) { w.event_count(); }, "type is 24 while request is for 8"},
      {8u << 27, [](Word const& w) { w.measurement(); }, "type is 8 while request is for 0"},
      {0u, [](Word const& w) { w.tdc(); }, "type is 0 while request is for 1"},
      {31u << 27, [](Word const& w) { w.word_count(); }, "type is 31 while request is for 16"},
      {8u << 27, [](Word const& w) { w.extended_time_tag(); }, "type is 8 while request is for 17"},
  };
  for (auto const& c : cases) {
    Word const w = wordOf(c.raw);
    EXPECT_EQ(wrongWordMessage([&] { c.read(w); }), c.message) << std::hex << c.raw;
  }
}

TEST(V1190Fragment, CheckTypeAcceptsAnyOfTheGivenKinds) {
  Word const filler = wordOf(24u << 27);
  EXPECT_NO_THROW(filler.check_type(Word::filler));
  EXPECT_NO_THROW(filler.check_type(Word::trailer, Word::filler));
  EXPECT_EQ(wrongWordMessage([&] { filler.check_type(Word::trailer, Word::global_header); }),
            "type is 24 while request is for 16");
}

}  // namespace
}  // namespace tarn
