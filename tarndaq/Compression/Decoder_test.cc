// The table decoder: the tree it builds, exact decodings, refusals of tables
// and streams, bounded reads and writes; and differential tests against a
// bit-by-bit walk of a reference tree and encoder round trips over random
// prefix tables.
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/CodecFixtures_test.hh"
#include "tarndaq/Compression/Encoder.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace tarn {
namespace {

using testing::exampleTable;
using testing::Guarded;
using testing::ReferenceTree;

template <class F>
cet::exception thrown(F f) {
  try {
    f();
  } catch (cet::exception const& e) {
    return e;
  }
  ADD_FAILURE() << "no cet::exception thrown";
  return cet::exception("none");
}

std::string printed(Decoder const& d) {
  std::ostringstream os;
  d.printTable(os);
  return os.str();
}

TEST(Decoder, BuildsOneNodePerProperPrefix) {
  // Rows in any order; the two 3-bit rows keep their order through the sort.
  SymTable const shuffled{{2, 6, 3}, {1, 2, 2}, {3, 7, 3}, {0, 0, 1}};
  EXPECT_EQ(printed(Decoder(shuffled)),
            "L0 sym=0 0 1\nB6\nL1 sym=1 2 2\nB8\nL2 sym=2 6 3\nL3 sym=3 7 3\n"
            "table size=10 last=10\n");
  // One row of length 1: the root's 1 slot stays empty.
  EXPECT_EQ(printed(Decoder(SymTable{{5, 0, 1}})),
            "L0 sym=5 0 1\nB18446744073709551615\ntable size=3 last=3\n");
}

TEST(Decoder, DecodesValuesAndDifferences) {
  struct Case {
    reg_type bits;
    reg_type word0;
    bool diffs;
    ADCCountVec samples;
  };
  Decoder const dec(exampleTable());
  for (Case const& c : std::vector<Case>{{9, 249, false, {1, 0, 3, 2}},
                                         {7, 21, true, {1, 2, 3, 3}},
                                         {8, 249, false, {1, 0, 3}},  // a cut code is dropped
                                         {0, 249, false, {}}}) {
    ADCCountVec out(8, 999);
    DataVec const in{c.word0};
    reg_type const n = dec(c.bits, in.cbegin(), out.data(), out.data() + out.size(), c.diffs);
    ASSERT_EQ(n, c.samples.size());
    EXPECT_EQ(ADCCountVec(out.begin(), out.begin() + n), c.samples);
    EXPECT_EQ(out[n], 999);
  }
  // The vector form replaces out.
  ADCCountVec out{7, 7, 7, 7, 7, 7};
  EXPECT_EQ(dec(9, DataVec{249}, out), 4u);
  EXPECT_EQ(out, (ADCCountVec{1, 0, 3, 2}));
}

TEST(Decoder, OneRowTableDecodesEveryZeroBit) {
  Decoder const dec(SymTable{{5, 0, 1}});
  ADCCountVec out;
  EXPECT_EQ(dec(10, DataVec{0}, out), 10u);
  EXPECT_EQ(out, ADCCountVec(10, 5));
  cet::exception const e = thrown([&] { dec(10, DataVec{8}, out); });
  EXPECT_EQ(e.category(), "DecodeError");
  EXPECT_NE(e.explain_self().find("empty slot of the decoding tree at bit 3"), std::string::npos)
      << e.what();
  EXPECT_EQ(out, ADCCountVec(10, 5));  // out is replaced only on success
}

// The decoder reads only the words that hold the bits asked for: the words
// given end at an unreadable page.
TEST(Decoder, ReadsOnlyTheWordsOfTheBitsAskedFor) {
  Decoder const dec(SymTable{{5, 0, 1}, {6, 1, 1}});
  for (std::size_t words : {0, 1, 2}) {
    Guarded<reg_type> in(words, 0xF0F0F0F0F0F0F0F0);
    ADCCountVec out(128);
    reg_type const bits = 64 * words;
    ASSERT_EQ(dec(bits, in.iter(), out.data(), out.data() + out.size(), false), bits);
    for (std::size_t k = 0; k < bits; ++k) ASSERT_EQ(out[k], (k / 4) % 2 ? 6 : 5) << k;
  }
  // The vector form also refuses a bit count beyond the words given.
  ADCCountVec out{1};
  cet::exception const e = thrown([&] { dec(65, DataVec{0}, out); });
  EXPECT_EQ(e.category(), "DecodeError");
  EXPECT_NE(e.explain_self().find("1 words"), std::string::npos) << e.what();
  EXPECT_EQ(out, ADCCountVec{1});
  EXPECT_EQ(dec(0, DataVec{}, out), 0u);
  EXPECT_TRUE(out.empty());
}

// A stream with more samples than there is room for: the samples that fit
// are written, nothing at or past the end (an unwritable page).
TEST(Decoder, NeverWritesAtOrPastTheOutputEnd) {
  Decoder const dec(exampleTable());
  for (std::size_t room : {0, 1, 3}) {
    Guarded<adc_type> out(room, 999);
    DataVec const in{249};
    cet::exception const e =
        thrown([&] { dec(9, in.cbegin(), out.data(), out.end(), false); });
    EXPECT_EQ(e.category(), "DecodeError");
    EXPECT_NE(e.explain_self().find("out_ptr != out_end"), std::string::npos) << e.what();
    ADCCountVec const fit{1, 0, 3};
    EXPECT_EQ(out.vec(), ADCCountVec(fit.begin(), fit.begin() + room));
  }
}

TEST(Decoder, RefusesTablesThatAreNotPrefixCodes) {
  struct Case {
    SymTable table;
    std::string text;
  };
  for (Case const& c : std::vector<Case>{
           {{{0, 0, 1}, {1, 2, 0}}, "(symbol 1, code 2, length 0): the code length must be 1 to 63"},
           {{{0, 0, 1}, {1, 1, 64}}, "(symbol 1, code 1, length 64)"},
           {{{0, 0, 1}, {1, 1, 2}}, "(symbol 1, code 1, length 2): the code runs through"},
           {{{7, 3, 2}, {8, 0, 1}, {9, 13, 4}}, "(symbol 9, code 13, length 4)"}}) {
    cet::exception const e = thrown([&] { Decoder d(c.table); });
    EXPECT_EQ(e.category(), "DecoderTable");
    EXPECT_NE(e.explain_self().find(c.text), std::string::npos) << e.what();
  }
}

TEST(Decoder, TwoEqualCodesAreABadRun) {
  ::testing::internal::CaptureStderr();
  try {
    Decoder d(SymTable{{0, 2, 2}, {1, 2, 2}});
    ADD_FAILURE() << "no throw";
  } catch (char const* s) {
    EXPECT_STREQ(s, "bad run!");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "table[4]=0 last=6\n");
}

// Random streams decoded by the decoder and by the reference walk, over
// complete codes (every stream decodes) and codes with one row taken out
// (streams may lead into an empty slot); the output has exactly the room the
// reference needs.
TEST(DecoderDifferential, MatchesTheReferenceWalkOnRandomStreams) {
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 300; ++round) {
    std::size_t const n = 2 + rng() % (round % 3 == 0 ? 20 : 700);
    SymTable table = testing::randomTable(rng, n, 2.0 + static_cast<double>(rng() % 20));
    if (round % 4 == 3) table.erase(table.begin() + static_cast<long>(rng() % n));
    bool const diffs = rng() % 2;
    std::size_t const words = rng() % 6;
    DataVec in(words);
    for (auto& w : in) w = rng();
    reg_type const bits = words ? 64 * words - rng() % 64 : 0;
    ReferenceTree::Result const ref = ReferenceTree(table).walk(in, bits, diffs);

    Decoder const dec(table);
    Guarded<reg_type> gin = Guarded<reg_type>::copyOf(in, words);
    Guarded<adc_type> out(ref.samples.size());
    if (ref.empty_slot) {
      cet::exception const e =
          thrown([&] { dec(bits, gin.iter(), out.data(), out.end(), diffs); });
      EXPECT_EQ(e.category(), "DecodeError");
      EXPECT_NE(e.explain_self().find("at bit " + std::to_string(ref.bad_bit) + ":"),
                std::string::npos)
          << e.what();
    } else {
      EXPECT_EQ(dec(bits, gin.iter(), out.data(), out.end(), diffs), ref.samples.size());
    }
    EXPECT_EQ(out.vec(), ref.samples) << "round " << round;
  }
}

// Samples coded and decoded again with random complete codes over 12-, 14- and
// 16-bit symbols, plain and with differences; sample counts are chosen so that
// many streams end exactly at a word boundary, where the encoder needs its
// extra word and the decoder must not read it.
TEST(DecoderDifferential, GivesBackWhatTheEncoderCoded) {
  std::mt19937_64 rng(99);
  struct Case {
    unsigned symbol_bits;
    bool diffs;
  };
  for (Case const& c : std::vector<Case>{{12, false}, {14, false}, {16, false}, {16, true}}) {
    SymTable const table = testing::randomTable(rng, std::size_t{1} << c.symbol_bits);
    Encoder const enc(table, c.diffs);
    Decoder const dec(table);
    for (int round = 0; round < 40; ++round) {
      bool const whole_words = round % 2 == 0;
      std::size_t const target = round < 2 ? round : rng() % 3000;
      ADCCountVec samples;
      reg_type bits = 0;
      adc_type prev = 0;
      while (samples.size() < target || (whole_words && bits % 64 != 0)) {
        adc_type const s = static_cast<adc_type>(rng() % table.size());
        adc_type const sym = c.diffs && !samples.empty() ? static_cast<adc_type>(s - prev) : s;
        bits += table[sym].bit_count_;
        samples.push_back(s);
        prev = s;
      }
      DataVec stream(bits / 64 + 1, rng());
      ASSERT_EQ(enc(samples, stream), bits);
      EXPECT_EQ(stream.back() >> (bits % 64), 0u);  // nothing after the last code
      std::size_t const words = bits / 64 + (bits % 64 != 0);
      Guarded<reg_type> in = Guarded<reg_type>::copyOf(stream, words);
      Guarded<adc_type> out(samples.size());
      ASSERT_EQ(dec(bits, in.iter(), out.data(), out.end(), c.diffs), samples.size());
      ASSERT_EQ(out.vec(), samples) << c.symbol_bits << " bits, round " << round;
    }
  }
}

}  // namespace
}  // namespace tarn
