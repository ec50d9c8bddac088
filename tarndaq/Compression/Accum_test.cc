// The bit accumulator: exact stream bits, buffer sizes, refusals, and packing
// of random codes compared with a bit-by-bit reference.
#include "tarndaq/Compression/Accum.hh"
#include "tarndaq/Compression/CodecFixtures_test.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarn {
namespace {

using testing::exampleTable;
using testing::referencePack;

SymTable wireForm(SymTable t) {
  reverseCodes(t);
  return t;
}

// Runs f and returns the cet::exception it throws (fails the test if none).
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

TEST(Accum, WritesCodesInSendingOrderFromBitZero) {
  SymTable const wire = wireForm(exampleTable());
  DataVec out(3, ~reg_type{0});  // every word is zeroed first
  Accum acc(out, wire);
  for (adc_type s : {1, 0, 3, 2}) acc.put(s);
  EXPECT_EQ(acc.totalBits(), 9u);
  EXPECT_EQ(out, (DataVec{249, 0, 0}));
}

// Starting after bits the caller wrote: those bits stay, every later bit of
// the buffer is cleared, and codes follow them.
TEST(Accum, GoesOnAfterBitsWrittenByTheCaller) {
  SymTable const wire = wireForm(exampleTable());
  for (reg_type written : {reg_type{0}, reg_type{5}, reg_type{64}, reg_type{70}}) {
    DataVec out(3, ~reg_type{0});
    Accum acc(out, wire, written);
    for (adc_type s : {1, 0, 3, 2}) acc.put(s);
    EXPECT_EQ(acc.totalBits(), written + 9) << written;
    DataVec expected(3, 0);
    for (reg_type b = 0; b < written; ++b) expected[b / 64] |= reg_type{1} << (b % 64);
    reg_type const stream = 249;  // the 9 bits of the codes
    expected[written / 64] |= stream << (written % 64);
    EXPECT_EQ(out, expected) << written;
  }
}

// Streams made of 63-bit and 1-bit codes: a stream of T bits fits in a buffer
// of T / 64 + 1 words and no fewer.
TEST(Accum, NeedsOneWordMoreThanAFullStreamOccupies) {
  SymTable const wire{SymCode(0, (reg_type{1} << 63) - 1, 63), SymCode(1, 1, 1)};
  struct Case {
    std::vector<adc_type> syms;
    std::size_t words;
    bool fits;
  };
  for (Case const& c : std::vector<Case>{{{0}, 1, true},
                                         {{0, 1}, 1, false},
                                         {{0, 1}, 2, true},
                                         {{0, 0, 1}, 2, true},
                                         {{0, 0, 1, 1}, 2, false},
                                         {{0, 0, 1, 1}, 3, true},
                                         {{1, 0, 0, 0}, 3, true}}) {
    std::vector<uint64_t> const syms(c.syms.begin(), c.syms.end());
    uint64_t bits = 0;
    // Both codes read the same in either bit order.
    DataVec const expect = referencePack(wire, syms, 4, &bits);
    DataVec out(c.words);
    Accum acc(out, wire);
    std::size_t const last = c.syms.size() - 1;
    for (std::size_t i = 0; i < last; ++i) acc.put(c.syms[i]);
    DataVec const before = out;
    if (c.fits) {
      acc.put(c.syms[last]);
      EXPECT_EQ(acc.totalBits(), bits);
      EXPECT_EQ(out, DataVec(expect.begin(), expect.begin() + c.words)) << bits << " bits";
    } else {
      cet::exception const e = thrown([&] { acc.put(c.syms[last]); });
      EXPECT_EQ(e.category(), "CompressionBufferSize");
      EXPECT_NE(e.explain_self().find("curr_word_ != buf_end_"), std::string::npos);
      EXPECT_NE(e.explain_self().find(std::to_string(c.words) + " words given"), std::string::npos)
          << e.what();
      // The failed put changed nothing.
      EXPECT_EQ(out, before);
      EXPECT_EQ(acc.totalBits(), bits - wire[c.syms[last]].bit_count_);
    }
  }
}

TEST(Accum, RefusesAnEmptyBuffer) {
  DataVec out;
  SymTable const wire = wireForm(exampleTable());
  cet::exception const e = thrown([&] { Accum acc(out, wire); });
  EXPECT_EQ(e.category(), "CompressionBufferSize");
  EXPECT_EQ(e.explain_self(), "Provided buffer has zero size!");
}

TEST(Accum, RefusesSymbolsWithoutAUsableRow) {
  SymTable const wire{SymCode(0, 1, 1), SymCode(1, 0, 0), SymCode(2, 5, 64),
                      SymCode(3, 4, 2),  // code bit at the length
                      SymCode(4, 3, 2)};
  struct Case {
    adc_type sym;
    std::string text;
  };
  for (Case const& c : std::vector<Case>{{5, "symbol 5: the code table has 5 rows"},
                                         {65535, "symbol 65535: the code table has 5 rows"},
                                         {1, "symbol 1 (row: 1 0 0)"},
                                         {2, "symbol 2 (row: 2 5 64)"},
                                         {3, "symbol 3 (row: 3 4 2)"}}) {
    DataVec out(2, 0);
    Accum acc(out, wire);
    acc.put(4);
    cet::exception const e = thrown([&] { acc.put(c.sym); });
    EXPECT_EQ(e.category(), "CompressionTable");
    EXPECT_NE(e.explain_self().find(c.text), std::string::npos) << e.what();
    EXPECT_EQ(acc.totalBits(), 2u);
    EXPECT_EQ(out, (DataVec{3, 0}));
  }
}

// Random codes of every length 1..63 with random bits, packed by the
// accumulator and by the reference; the bits after the last code stay zero.
TEST(Accum, PacksRandomCodesLikeTheReference) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 50; ++round) {
    SymTable table;  // table form and wire form alike: each code is its own bit string
    for (reg_type n = 1; n <= 63; ++n) table.emplace_back(n - 1, rng() >> (64 - n), n);
    SymTable const wire = wireForm(table);
    std::vector<uint64_t> syms(rng() % 200);
    for (auto& s : syms) s = rng() % table.size();
    uint64_t bits = 0;
    DataVec const expect = referencePack(table, syms, syms.size() + 1, &bits);
    DataVec out(bits / 64 + 1, rng());
    Accum acc(out, wire);
    for (uint64_t s : syms) acc.put(static_cast<adc_type>(s));
    ASSERT_EQ(acc.totalBits(), bits);
    EXPECT_EQ(out, DataVec(expect.begin(), expect.begin() + out.size())) << "round " << round;
  }
}

}  // namespace
}  // namespace tarn
