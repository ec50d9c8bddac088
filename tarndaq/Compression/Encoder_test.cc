// The table encoder and the run-length compressor: exact streams, refusals of
// tables, buffers and inputs that would give a wrong or unbounded stream.
#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/Accum.hh"
#include "tarndaq/Compression/CodecFixtures_test.hh"
#include "tarndaq/Compression/Codes.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace tarn {
namespace {

using testing::exampleTable;
using testing::referencePack;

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

SymTable podTable(std::size_t rows) {
  SymTable t;
  generateTable(pod, t, rows);
  return t;
}

TEST(Encoder, CodesValuesAndDifferences) {
  struct Case {
    bool diffs;
    ADCCountVec samples;
    reg_type bits;
    reg_type word0;
  };
  for (Case const& c : std::vector<Case>{{false, {1, 0, 3, 2}, 9, 249},   // 10 0 111 110
                                         {true, {1, 2, 3, 3}, 7, 21}}) {  // symbols 1 1 1 0
    SymTable const table = exampleTable();
    Encoder const enc(table, c.diffs);
    DataVec out(2, ~reg_type{0});
    EXPECT_EQ(enc(c.samples, out), c.bits);
    EXPECT_EQ(out, (DataVec{c.word0, 0}));
    EXPECT_EQ(table, exampleTable());  // the caller's table is not changed
  }
}

// Differences wrap modulo 65536 and the first sample is coded raw: with the
// codes of a 16-bit canonical table, samples 5, 7, 6 give the stream of the
// symbols 5, 2, 65535.
TEST(Encoder, DifferencesWrapAndStartFromTheRawFirstSample) {
  std::mt19937_64 rng(3);
  SymTable const table = testing::randomTable(rng, 65536);
  uint64_t bits = 0;
  DataVec const expect = referencePack(table, {5, 2, 65535}, 3, &bits);
  DataVec out(3);
  EXPECT_EQ(Encoder(table, true)(ADCCountVec{5, 7, 6}, out), bits);
  EXPECT_EQ(out, expect);
}

TEST(Encoder, NoSamplesGiveAnEmptyStreamButNeedABuffer) {
  for (bool diffs : {false, true}) {
    Encoder const enc(exampleTable(), diffs);
    DataVec out(2, 12345);
    EXPECT_EQ(enc(ADCCountVec{}, out), 0u);
    EXPECT_EQ(out, (DataVec{0, 0}));
    DataVec none;
    EXPECT_EQ(thrown([&] { enc(ADCCountVec{}, none); }).category(), "CompressionBufferSize");
  }
}

TEST(Encoder, RefusesASampleWithoutRowAndATooSmallBuffer) {
  Encoder const enc(exampleTable(), false);
  DataVec out(2);
  cet::exception const e = thrown([&] { enc(ADCCountVec{0, 4}, out); });
  EXPECT_EQ(e.category(), "CompressionTable");
  EXPECT_NE(e.explain_self().find("symbol 4"), std::string::npos) << e.what();

  // 64 one-bit codes fill the only word; the accumulator cannot move on.
  DataVec one(1);
  EXPECT_EQ(thrown([&] { enc(ADCCountVec(64, 0), one); }).category(), "CompressionBufferSize");
  DataVec two(2);
  EXPECT_EQ(enc(ADCCountVec(64, 0), two), 64u);
}

// Tables that would code samples into a stream that does not decode to them.
TEST(Encoder, RefusesTablesThatCannotGiveBackTheSamples) {
  struct Case {
    SymTable table;
    std::string text;
  };
  for (Case const& c : std::vector<Case>{
           {{{0, 0, 1}, {2, 2, 2}, {1, 3, 2}}, "row 1 (symbol 2, code 2, length 2)"},
           {{{0, 0, 1}, {1, 2, 2}, {2, 3, 0}},
            "row 2 (symbol 2, code 3, length 0): the code length"},
           {{{0, 0, 1}, {1, 1, 64}}, "row 1 (symbol 1, code 1, length 64)"},
           {{{0, 0, 1}, {1, 2, 2}, {2, 2, 2}}, "not prefix-free"},
           {{{0, 1, 1}, {1, 2, 2}, {2, 3, 2}}, "not prefix-free"},     // 1 before 10 and 11
           {{{0, 1, 2}, {1, 0, 1}, {2, 3, 2}}, "not prefix-free"}}) {  // 0 before 01
    cet::exception const e = thrown([&] { Encoder enc(c.table, false); });
    EXPECT_EQ(e.category(), "CompressionTable");
    EXPECT_NE(e.explain_self().find(c.text), std::string::npos) << e.what();
  }
}

TEST(RleAndCompress, CodesTheRunsOfOneBits) {
  struct Case {
    std::size_t bits;
    ADCCountVec samples;
    reg_type total;
    reg_type word0;
  };
  SymTable const pods = podTable(65536);
  for (Case const& c : std::vector<Case>{{4, {7, 0}, 8, 252},   // runs 3, 0, 0, 0, 0
                                         {4, {15, 15}, 8, 16},  // one trailing run of 8
                                         {12, {4095, 4095, 4095}, 12, 576},
                                         {4, {}, 0, 0}}) {
    DataVec out(2, ~reg_type{0});
    EXPECT_EQ(rleAndCompress(c.bits, c.samples, out, pods), c.total);
    EXPECT_EQ(out, (DataVec{c.word0, 0}));
  }
}

TEST(RleAndCompress, RefusesWhatItCannotCode) {
  SymTable const pods = podTable(65536);
  DataVec out(8192);
  for (std::size_t bits : {0, 17})
    EXPECT_EQ(thrown([&] { rleAndCompress(bits, ADCCountVec{1}, out, pods); }).category(),
              "CompressionArgument");
  // 4096 samples of 16 one bits make a run of 65536, which no symbol holds;
  // one bit fewer is the longest run, a 32-bit code.
  ADCCountVec ones(4096, 65535);
  cet::exception const e = thrown([&] { rleAndCompress(16, ones, out, pods); });
  EXPECT_EQ(e.category(), "CompressionRunLength");
  EXPECT_NE(e.explain_self().find("65536"), std::string::npos) << e.what();
  ones.back() = 32767;
  EXPECT_EQ(rleAndCompress(16, ones, out, pods), 32u);  // run 65535, ended by the top bit
  // A run beyond the table.
  EXPECT_EQ(thrown([&] { rleAndCompress(4, ADCCountVec{15}, out, podTable(4)); }).category(),
            "CompressionTable");
}

// What one coding call did: the bits it returned or the error it threw, and
// the whole buffer afterwards.
struct Coded {
  reg_type bits = 0;
  std::string error;
  DataVec buffer;
};

// The plain statement of what coding gives: every symbol through the
// accumulator, one put at a time.
Coded codeByPut(SymTable const& wire, ADCCountVec const& samples, bool diffs, DataVec buffer) {
  Coded c;
  try {
    Accum acc(buffer, wire);
    adc_type prev = 0;
    for (adc_type s : samples) {
      acc.put(diffs ? static_cast<adc_type>(s - prev) : s);
      prev = s;
    }
    c.bits = acc.totalBits();
  } catch (cet::exception const& e) {
    c.error = e.what();
  }
  c.buffer = buffer;
  return c;
}

Coded codeByEncoder(Encoder const& enc, ADCCountVec const& samples, DataVec buffer) {
  Coded c;
  try {
    c.bits = enc(samples, buffer);
  } catch (cet::exception const& e) {
    c.error = e.what();
  }
  c.buffer = buffer;
  return c;
}

// The encoder, which packs codes two at a time where it can, against the
// accumulator put by put: same bits, same error text, same buffer, for tables
// of short codes (packed in pairs) and of codes too long for pairs, row counts
// that are and are not powers of two, samples without row at any place,
// buffers of every size around the one needed, plain and with differences.
TEST(EncoderDifferential, MatchesTheAccumulatorPutByPut) {
  std::mt19937_64 rng(77);
  struct Case {
    std::size_t rows;
    double spread;  // of the random weights: larger gives longer codes
    bool diffs;
    bool long_codes;  // some code longer than 28 bits
  };
  for (Case const& c : std::vector<Case>{{4096, 12, false, false},
                                         {4096, 12, true, false},
                                         {65536, 12, true, false},
                                         {65536, 12, false, false},
                                         {3000, 12, false, false},
                                         {3000, 12, true, false},
                                         {2, 1, true, false},
                                         {600, 60, false, true},
                                         {600, 60, true, true}}) {
    SymTable const table = testing::randomTable(rng, c.rows, c.spread);
    reg_type longest = 0;
    for (auto const& row : table) longest = std::max(longest, row.bit_count_);
    ASSERT_EQ(longest > 28, c.long_codes) << c.rows << " rows, longest code " << longest;
    SymTable wire = table;
    reverseCodes(wire);
    Encoder const enc(table, c.diffs);
    for (int round = 0; round < 60; ++round) {
      ADCCountVec samples(round < 3 ? round : rng() % 1500);
      for (auto& s : samples) s = static_cast<adc_type>(rng() % c.rows);
      if (round % 3 == 2 && !samples.empty())  // a sample that may have no row
        samples[rng() % samples.size()] = static_cast<adc_type>(c.rows + rng() % 40);
      std::size_t const needed =
          codeByPut(wire, samples, c.diffs, DataVec(samples.size() + 2)).bits / 64 + 1;
      for (std::size_t words : {std::size_t{1}, std::size_t{2}, needed - 1, needed, needed + 3}) {
        if (words == 0) continue;
        DataVec const junk(words, 0x5A5A5A5A5A5A5A5AULL);
        Coded const fast = codeByEncoder(enc, samples, junk);
        Coded const ref = codeByPut(wire, samples, c.diffs, junk);
        std::string const where = std::to_string(c.rows) + " rows, round " + std::to_string(round) +
                                  ", " + std::to_string(words) + " words";
        ASSERT_EQ(fast.error, ref.error) << where;
        ASSERT_EQ(fast.bits, ref.bits) << where;
        ASSERT_EQ(fast.buffer, ref.buffer) << where;
      }
    }
  }
}

}  // namespace
}  // namespace tarn
