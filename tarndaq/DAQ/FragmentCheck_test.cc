/*
 * Exercises the payload checks for digitizer, trigger and TDC fragments. Each check has two forms:
 * one returns the problem as text, empty when the fragment is fine, and the other throws
 * cet::exception. The fixtures build payloads from 32-bit words and pad an odd count with a zero
 * word, so the sizes chosen here must allow for that padding.
 */
#include "tarndaq/DAQ/FragmentCheck.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/FragmentFixtures_test.hh"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

using test::digitizerFragment;
using test::fragmentFromWords;

// Sizes in the messages mix units: event_size counts 32-bit words, while "payload words" are
// 64-bit. An event_size of 7 rounds up to 4 payload words, so six 32-bit words (3 payload words)
// fail and eight pass. The 0xF0000000 case shows that the top four bits of word 0 are not part of
// event_size.
TEST(FragmentCheck, DigitizerProblems) {
  struct Case {
    char const* what;
    artdaq::Fragment frag;
    bool need_channels;
    std::string problem;  // "" when fine
  };
  Case const cases[] = {
      {"no payload", artdaq::Fragment(), false,
       "payload of 0 bytes is shorter than the 16-byte digitizer header"},
      {"half a header", fragmentFromWords({4, 1}), false,
       "payload of 8 bytes is shorter than the 16-byte digitizer header"},
      {"event_size 3", fragmentFromWords({3, 1, 0, 0}), false,
       "event_size 3 is below the 4 header words"},
      {"event_size 0", fragmentFromWords({0xF0000000u, 1, 0, 0}), false,
       "event_size 0 is below the 4 header words"},
      {"one word missing", fragmentFromWords({7, 1, 0, 0, 0, 0}), false,
       "event_size 7 needs 4 payload words but the payload holds 3"},
      {"odd event_size fits the padding", fragmentFromWords({7, 1, 0, 0, 0, 0, 0}), true, ""},
      {"header only", digitizerFragment(4, 0), false, ""},
      {"no channels, not needed", digitizerFragment(20, 0), false, ""},
      {"no channels, needed", digitizerFragment(20, 0), true,
       "channel_mask is empty, so there are no per-channel samples"},
      {"good", digitizerFragment(1004, 0xFF), true, ""},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(v172xFragmentProblem(c.frag, c.need_channels), c.problem) << c.what;
  }
}

TEST(FragmentCheck, ThrowingFormNamesTheFragment) {
  // Event_size 9 needs 5 payload words, but four 32-bit words fill only 2.
  auto const f = fragmentFromWords({9, 1, 0, 0}, 1234, 6);
  try {
    checkV172xFragment(f, false);
    FAIL() << "no exception";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "BadFragment");
    EXPECT_EQ(e.explain_self(),
              "digitizer fragment (sequence ID 1234, fragment ID 6): event_size 9 needs 5 "
              "payload words but the payload holds 2");
  }
  EXPECT_NO_THROW(checkV172xFragment(digitizerFragment(9, 1), true));
}

// Twelve words is an even count and stays 12, one short of the record; 13 is padded to 14 and
// passes.
TEST(FragmentCheck, TriggerRecordMustBeWhole) {
  EXPECT_EQ(v1495FragmentProblem(fragmentFromWords(std::vector<uint32_t>(12, 0))),
            "payload of 12 32-bit words is shorter than the 13-word trigger record");
  EXPECT_EQ(v1495FragmentProblem(fragmentFromWords(std::vector<uint32_t>(13, 0))), "");
  EXPECT_THROW(checkV1495Fragment(artdaq::Fragment()), cet::exception);
  EXPECT_NO_THROW(checkV1495Fragment(fragmentFromWords(std::vector<uint32_t>(13, 0))));
}

// Unlike the other two checks, this one accepts an empty payload.
TEST(FragmentCheck, AnyTdcPayloadIsWholeWords) {
  EXPECT_EQ(v1190FragmentProblem(artdaq::Fragment()), "");
  EXPECT_NO_THROW(checkV1190Fragment(fragmentFromWords({0x40000120u})));
}

}  // namespace
}  // namespace tarn
