// The table decoder: the tree it builds, exact decodings, refusals of tables
// and streams, bounded reads and writes; and differential tests against a
// bit-by-bit walk of a reference tree and encoder round trips over random
// prefix tables.
#include "tarndaq/Compression/Decoder.hh"
#include "tarndaq/Compression/CodecFixtures_test.hh"
#include "tarndaq/Compression/Encoder.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    cet::exception const e = thrown([&] { dec(9, in.cbegin(), out.data(), out.end(), false); });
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
           {{{0, 0, 1}, {1, 2, 0}},
            "(symbol 1, code 2, length 0): the code length must be 1 to 63"},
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

// What one decoding call did: the count it returned or the error it threw,
// and the whole output buffer afterwards (samples past the count included).
struct Outcome {
  reg_type count = 0;
  std::string error;
  ADCCountVec buffer;
};

// Decodes bits bits from exactly the words that hold them into out, whose
// samples are first set to 0xBEEF; both buffers end at an inaccessible page.
Outcome decodeGuarded(Decoder const& dec, bool by_walk, Guarded<reg_type> const& in, reg_type bits,
                      Guarded<adc_type>& out, bool diffs) {
  std::fill(out.data(), out.end(), adc_type{0xBEEF});
  Outcome o;
  try {
    o.count = by_walk ? dec.walk(bits, in.iter(), out.data(), out.end(), diffs)
                      : dec(bits, in.iter(), out.data(), out.end(), diffs);
  } catch (cet::exception const& e) {
    o.error = e.what();
  }
  o.buffer = out.vec();
  return o;
}

// A stream for a table: random words, the codes of random rows (all rows
// alike, so long codes come often), or such codes with a few bits flipped.
DataVec randomStream(std::mt19937_64& rng, SymTable const& full, int kind, reg_type& bits,
                     std::size_t max_words = 40) {
  std::size_t const words = rng() % (max_words + 1);
  if (kind == 0 || full.empty()) {
    DataVec in(words);
    for (auto& w : in) w = rng();
    bits = 64 * words;
    return in;
  }
  std::vector<uint64_t> rows;
  reg_type total = 0;
  while (total < 64 * words) {
    rows.push_back(rng() % full.size());
    total += full[rows.back()].bit_count_;
  }
  DataVec in = testing::referencePack(full, rows, total / 64 + 1, &bits);
  if (kind == 2)
    for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0 && bits > 0; --flips) {
      reg_type const b = rng() % bits;
      in[b / 64] ^= reg_type{1} << (b % 64);
    }
  return in;
}

// The lookup decoder against the bit-by-bit walk (same count, same error
// text, same output buffer, nothing written past the samples returned) and
// against an independent reference tree, over random prefix tables of 1 to
// 65536 rows with codes up to 63 bits, complete and with rows taken out (so
// streams lead into empty slots); random, coded and damaged streams; every
// bit count of a stream's last 140 bits; outputs with exactly the room
// needed, less, and more; plain and with differences.
TEST(DecoderDifferential, MatchesTheWalkOnRandomTablesAndStreams) {
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 120; ++round) {
    std::size_t const sizes[] = {1, 2, 3, 2 + rng() % 20, 2 + rng() % 700, 2 + rng() % 5000, 65536};
    std::size_t const n = sizes[round % 8 == 7 ? 6 : rng() % 6];
    double const chain = round % 3 == 0 ? 0.95 : 0.3;
    SymTable const full = testing::randomPrefixTable(rng, n, chain);
    SymTable table = full;
    if (round % 4 == 3)
      for (int k = 1 + static_cast<int>(rng() % 3); k > 0 && !table.empty(); --k)
        table.erase(table.begin() + static_cast<long>(rng() % table.size()));
    Decoder const dec(table);
    ReferenceTree const ref(table);
    bool const diffs = rng() % 2;
    reg_type total = 0;
    DataVec const stream = randomStream(rng, full, round % 3, total);
    for (reg_type bits = total > 140 ? total - 140 : 0; bits <= total; ++bits) {
      std::size_t const words = bits / 64 + (bits % 64 != 0);
      Guarded<reg_type> const in = Guarded<reg_type>::copyOf(stream, words);
      ReferenceTree::Result const r = ref.walk(stream, bits, diffs);
      std::size_t const exact = r.samples.size();
      for (std::size_t room : {exact, exact + 40, exact ? rng() % exact : 0}) {
        Guarded<adc_type> out(room);
        Outcome const fast = decodeGuarded(dec, false, in, bits, out, diffs);
        Outcome const walked = decodeGuarded(dec, true, in, bits, out, diffs);
        std::string const where = "round " + std::to_string(round) + ", " + std::to_string(n) +
                                  " rows, " + std::to_string(bits) + " bits, room " +
                                  std::to_string(room);
        ASSERT_EQ(fast.error, walked.error) << where;
        ASSERT_EQ(fast.count, walked.count) << where;
        ASSERT_EQ(fast.buffer, walked.buffer) << where;
        if (room < exact) {
          EXPECT_NE(fast.error.find("out_ptr != out_end"), std::string::npos) << where;
          EXPECT_EQ(ADCCountVec(fast.buffer.begin(), fast.buffer.end()),
                    ADCCountVec(r.samples.begin(), r.samples.begin() + room))
              << where;
        } else if (r.empty_slot) {
          EXPECT_NE(fast.error.find("at bit " + std::to_string(r.bad_bit) + ":"), std::string::npos)
              << where << ": " << fast.error;
        } else {
          ASSERT_EQ(fast.error, "") << where;
          ASSERT_EQ(fast.count, exact) << where;
          EXPECT_EQ(ADCCountVec(fast.buffer.begin(), fast.buffer.begin() + exact), r.samples)
              << where;
          EXPECT_EQ(ADCCountVec(fast.buffer.begin() + exact, fast.buffer.end()),
                    ADCCountVec(room - exact, 0xBEEF))
              << where;
        }
      }
    }
  }
}

// Streams long enough to be decoded in two lanes, the second from the
// middle: the lanes meet after a few codes (random prefix tables) or never
// (codes of one length, with the middle off their boundaries); streams damaged
// before and after the middle; bit counts cut anywhere; outputs with exactly
// the room needed, more, and less (also less than the second half needs).
// Count, error text and the whole output buffer must be the walk's.
TEST(DecoderDifferential, MatchesTheWalkOnStreamsDecodedInTwoLanes) {
  std::mt19937_64 rng(77);
  SymTable one_length;
  for (reg_type k = 0; k < 256; ++k) one_length.emplace_back(k, k, 8);
  for (int round = 0; round < 48; ++round) {
    std::size_t const sizes[] = {2, 2 + rng() % 50, 2 + rng() % 4000, 65536};
    SymTable const full = round % 8 == 5 ? one_length
                                         : testing::randomPrefixTable(rng, sizes[rng() % 4],
                                                                      round % 3 == 0 ? 0.9 : 0.3);
    SymTable table = full;
    if (round % 6 == 4) table.erase(table.begin() + static_cast<long>(rng() % table.size()));
    Decoder const dec(table);
    bool const diffs = rng() % 2;
    reg_type total = 0;
    DataVec stream;
    while (total < 9000) stream = randomStream(rng, full, 1 + round % 2, total, 700);
    for (reg_type bits : {total, total - 1 - rng() % 63, 8192 + rng() % (total - 8192)}) {
      std::size_t const words = bits / 64 + (bits % 64 != 0);
      Guarded<reg_type> const in = Guarded<reg_type>::copyOf(stream, words);
      ReferenceTree::Result const r = ReferenceTree(table).walk(stream, bits, diffs);
      std::size_t const exact = r.samples.size();
      for (std::size_t room : {exact, exact + 40, exact / 2 + rng() % (exact / 2 + 1)}) {
        Guarded<adc_type> out(room);
        Outcome const fast = decodeGuarded(dec, false, in, bits, out, diffs);
        Outcome const walked = decodeGuarded(dec, true, in, bits, out, diffs);
        std::string const where = "round " + std::to_string(round) + ", " +
                                  std::to_string(table.size()) + " rows, " + std::to_string(bits) +
                                  " bits, room " + std::to_string(room);
        ASSERT_EQ(fast.error, walked.error) << where;
        ASSERT_EQ(fast.count, walked.count) << where;
        ASSERT_EQ(fast.buffer, walked.buffer) << where;
        if (!r.empty_slot && room >= exact) {
          ASSERT_EQ(fast.count, exact) << where;
        }
      }
    }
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
