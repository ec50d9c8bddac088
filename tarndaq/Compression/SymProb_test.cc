// Symbol counts (values and differences) and run-length statistics.
#include "tarndaq/Compression/SymProb.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tarn {
namespace {

// Searches by symbol because the tables under test are mostly sorted by count. An absent symbol
// gives 0, which no row of a finished table has.
uint64_t countOf(SymsVec const& v, uint32_t sym) {
  auto const it = std::find_if(v.begin(), v.end(), [&](SymProb const& p) { return p.sym == sym; });
  return it == v.end() ? 0 : it->count;
}

bool sortedMostFrequentFirst(SymsVec const& v) {
  return std::is_sorted(v.begin(), v.end());
}

TEST(SymProb, OrdersMostFrequentFirst) {
  SymProb a(1, 5), b(2, 3);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  // Both counts reach 5 here, and then neither symbol orders before the other, which is what lets
  // a stable sort keep ties in place.
  b.incr();
  b.incr();
  EXPECT_EQ(b.count, 5u);
  EXPECT_FALSE(a < b);
}

TEST(SymProb, CalculateProbsRaisesZerosAndIgnoresLargeValues) {
  // The row already there must vanish, since calculateProbs replaces its output.
  SymsVec out{{99, 99}};
  // 7 is outside 0 .. 3 and is dropped. Symbol 0 keeps its true count of 2; symbol 1 was seen
  // once, while 2 and 3 reach 1 only by being raised.
  calculateProbs(ADCCountVec{0, 0, 1, 7}, out, 4);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].sym, 0u);
  EXPECT_EQ(out[0].count, 2u);
  for (uint32_t s : {1u, 2u, 3u}) EXPECT_EQ(countOf(out, s), 1u) << "symbol " << s;

  calculateProbs(ADCCountVec{}, out, 0);
  EXPECT_TRUE(out.empty());
}

TEST(SymProb, ProbCalculatorCountsMaskedValues) {
  ProbCalculator pc(12, false);
  SymsVec out;
  pc.get(out);
  ASSERT_EQ(out.size(), 4096u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](SymProb const& p) { return p.count == 1; }));

  // 4101 is 4096 + 5, so its low 12 bits are 5 and all three samples land on symbol 5: 1 + 3 = 4.
  ADCCountVec const samples{5, 5, 4101};
  pc.apply(samples.data(), samples.data() + samples.size());
  pc.get(out);
  EXPECT_EQ(out[0].sym, 5u);
  EXPECT_EQ(out[0].count, 4u);
  EXPECT_TRUE(sortedMostFrequentFirst(out));

  pc.apply(samples.data(), samples.data() + 1);  // keeps counting after get
  pc.get(out);
  EXPECT_EQ(out[0].count, 5u);

  ProbCalculator pc14(14, false);
  // The second value has bit 14 set, which the 14-bit mask removes, so both count as 16383.
  ADCCountVec const high{16383, 16384 + 16383};
  pc14.apply(high.data(), high.data() + high.size());
  pc14.get(out);
  EXPECT_EQ(out.size(), 16384u);
  EXPECT_EQ(countOf(out, 16383), 3u);

  EXPECT_THROW(ProbCalculator(17, false), cet::exception);
}

TEST(SymProb, ProbCalculatorCountsDifferencesPerCall) {
  struct Case {
    ADCCountVec samples;
    std::vector<std::pair<uint32_t, uint64_t>> counts;  // symbol, expected count
  };
  // Expected counts include the start value of 1. In the first case 5 counts as itself, 7 - 5
  // gives 2 and 6 - 7 wraps to 65535, so each of these stands at 2; in the last, 0 - 4096 wraps to
  // 61440.
  std::vector<Case> const cases{
      {{5, 7, 6}, {{5, 2}, {2, 2}, {65535, 2}, {0, 1}, {1, 1}}},
      {{65535}, {{65535, 1}, {0, 1}}},  // a first sample of 65535 is not counted
      {{}, {{0, 1}}},
      {{4096, 0}, {{4096, 2}, {61440, 2}}},  // differences are not limited to 12 bits
  };
  for (auto const& c : cases) {
    ProbCalculator pc(12, true);
    pc.apply(c.samples.data(), c.samples.data() + c.samples.size());
    SymsVec out;
    pc.get(out);
    ASSERT_EQ(out.size(), 65536u);
    for (auto const& [sym, count] : c.counts)
      EXPECT_EQ(countOf(out, sym), count)
          << "symbol " << sym << ", case of " << c.samples.size() << " samples";
  }

  // each call starts afresh: the second call's first sample is counted raw
  ProbCalculator pc(12, true);
  // Were the predecessor kept between calls, 30 - 20 would raise symbol 10 to 4 and leave symbol
  // 30 at 1.
  ADCCountVec const a{10, 20}, b{30};
  pc.apply(a.data(), a.data() + a.size());
  pc.apply(b.data(), b.data() + b.size());
  SymsVec out;
  pc.get(out);
  EXPECT_EQ(countOf(out, 30), 2u);
  EXPECT_EQ(countOf(out, 10), 3u);  // 10 raw, and the difference 20 - 10
}

// The share of the total weight that the symbols of zero observed count
// carry once weighted (each at weight 1).
double unseenShareOf(SymsVec const& observed, SymsVec const& weighted) {
  double unseen = 0, total = 0;
  for (auto const& p : observed)
    if (p.count == 0) unseen += 1;
  for (auto const& p : weighted) total += static_cast<double>(p.count);
  return unseen / total;
}

TEST(SymProb, WeightsObservedCountsForTheUnseenShare) {
  // 4096 symbols, 100 seen 1000 times each: 3996 unseen.
  SymsVec observed;
  // The condition holds for 3, 44 and so on up to 4062, which is 100 symbols, spread out so that
  // the sort has to move them.
  for (unsigned s = 0; s < 4096; ++s) observed.emplace_back(s, s % 41 == 3 ? 1000 : 0);
  struct Case {
    double share;
    unsigned seen_start;
    uint64_t scale;  // the least whole factor that keeps the unseen share within `share`
  };
  // For 0.001 the exact factor is 3996 * 0.999 / 100 = 39.92, rounded up to 40; for 1e-6 it is
  // 39959.96, giving 39960.
  for (auto const& c : std::vector<Case>{{1.0, 1, 1},
                                         {1.0, 0, 1},
                                         {0.5, 1, 1},  // 3996 of 103996: already below
                                         {0.01, 0, 4},
                                         {0.001, 1, 40},
                                         {1e-6, 0, 39960}}) {
    std::string const what = "share " + std::to_string(c.share);
    EXPECT_EQ(countScale(observed, c.share), c.scale) << what;
    SymsVec w = observed;
    weightCounts(w, c.share, c.seen_start);
    ASSERT_EQ(w.size(), observed.size());
    EXPECT_TRUE(sortedMostFrequentFirst(w)) << what;
    EXPECT_EQ(w.front().count, 1000 * c.scale + c.seen_start) << what;
    EXPECT_EQ(w.front().sym, 3u) << what;  // equal weights keep symbol order
    EXPECT_EQ(w.back().count, 1u) << what;
    // seen_start only adds to the total, so it can lower the unseen share but not raise it.
    EXPECT_LE(unseenShareOf(observed, w), c.share) << what;
    if (c.scale > 1) {  // a smaller factor would not do
      // With share 0.01, factor 3 gives a total of 303996 and an unseen share of 0.0131, above the
      // limit; factor 4 gives 403996 and 0.0099.
      double const total = 100.0 * 1000 * (c.scale - 1) + 3996;
      EXPECT_GT(3996 / total, c.share) << what;
    }
  }
  // Nothing seen, or nothing unseen: nothing to scale.
  EXPECT_EQ(countScale(SymsVec{{0, 0}, {1, 0}}, 0.001), 1u);
  EXPECT_EQ(countScale(SymsVec{{0, 5}, {1, 2}}, 0.001), 1u);
}

TEST(SymProb, UnweightedShareGivesTheCountsAsBefore) {
  // 4101 and 5000 are dropped by calculateProbs at 4096 symbols but masked to 5 and 904 by the
  // 12-bit ProbCalculator, so results are compared only within one way of counting.
  ADCCountVec const samples{5, 5, 9, 4101, 7, 4000, 5000, 0, 0, 0};
  SymsVec plain, weighted;
  calculateProbs(samples, plain, 4096);
  calculateProbs(samples, weighted, 4096, unweighted_share);
  EXPECT_EQ(weighted.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(weighted[i].sym, plain[i].sym) << i;
    ASSERT_EQ(weighted[i].count, plain[i].count) << i;
  }
  for (bool diffs : {false, true}) {
    ProbCalculator pc(12, diffs);
    pc.apply(samples.data(), samples.data() + samples.size());
    pc.get(plain);
    pc.getWeighted(weighted, unweighted_share);
    ASSERT_EQ(weighted.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(weighted[i].sym, plain[i].sym) << i;
      ASSERT_EQ(weighted[i].count, plain[i].count) << i;
    }
    SymsVec obs;
    pc.observed(obs);
    ASSERT_EQ(obs.size(), plain.size());
    EXPECT_EQ(obs[5].sym, 5u);
    EXPECT_EQ(obs[5].count, diffs ? 1u : 3u);  // 4101 is 5 in 12 bits; 5 - 0 once
    EXPECT_EQ(obs[1].count, 0u);
  }
}

TEST(SymProb, RefusesSharesOutsideTheRangeAndOverflow) {
  SymsVec const observed{{0, 10}, {1, 0}};
  // Each value fails the range test in countScale, NaN because ordered comparisons with it are
  // false.
  for (double bad : {0.0, -0.5, 1.5, std::nan("")}) {
    SymsVec w = observed;
    try {
      weightCounts(w, bad, 1);
      ADD_FAILURE() << "share " << bad << " accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "CountWeighting");
      // The overflow errors share this category, so the text is what shows that the range was
      // refused.
      EXPECT_NE(e.explain_self().find("at most 1"), std::string::npos) << e.what();
    }
  }
  SymsVec many;  // 65535 unseen at a share of 1e-16: a total of 6.5e20 would be needed
  for (unsigned s = 0; s < 65536; ++s) many.emplace_back(s, s == 0 ? 1000 : 0);
  EXPECT_THROW(weightCounts(many, 1e-16, 1), cet::exception);
  // Each count is 2^63, so the sum is one more than 64 bits hold. No symbol is unseen, yet
  // countScale still throws, as it totals the counts before it can return 1.
  SymsVec sum{{0, ~0ull / 2 + 1}, {1, ~0ull / 2 + 1}};
  EXPECT_THROW(countScale(sum, 0.5), cet::exception);  // the observed total overflows
  // Here too the observed total passes the 64-bit maximum, by 1, so countScale throws before any
  // weight is computed.
  SymsVec full{{0, ~0ull}, {1, 1}};
  EXPECT_THROW(weightCounts(full, 1.0, 1), cet::exception);  // the start count overflows
}

TEST(SymProb, RunLengths) {
  struct Case {
    std::size_t bits;
    ADCCountVec samples;
    DataVec before, after;
    unsigned long median, one_bits, total_bits;
  };
  // In the second case the bits run 1 0 1 1: one run of length 1 is closed and the last two ones
  // are left out of the runs, though total_bits includes them.
  std::vector<Case> const cases{
      {4, {7, 0}, {}, {4, 0, 0, 1}, 0, 5, 8},
      {2, {1, 3}, {}, {0, 1}, 1, 1, 4},
      {2, {1, 1}, {}, {0, 2}, 1, 2, 4},
      {8, {0x7f}, {3, 3}, {3, 3, 0, 0, 0, 0, 0, 1}, 7, 1, 8},  // grows out to 8 entries
      {4, {0xf, 0xf}, {1}, {1}, 0, 0, 8},                      // no run completed
      {4, {}, {}, {}, 0, 0, 0},
      {4, {0x2, 0xb, 0x0}, {}, {5, 2, 1}, 0, 8, 12},  // runs 0 1 0 2 1 0 0 0
      {3, {0x3, 0x1}, {}, {1, 1, 1}, 1, 3, 6},        // 1 1 0 | 1 0 0
      {5, {0xb}, {}, {0, 1, 1}, 1, 2, 5},             // runs 2, 1: 1.5 rounds down
      {20, {0xffff}, {}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 4, 20},
  };
  for (auto const& c : cases) {
    DataVec out = c.before;
    // Starting at 99 shows that all three results are written even when there are no samples.
    unsigned long median = 99, one_bits = 99, total_bits = 99;
    calculateRunLengths(c.bits, c.samples, out, median, one_bits, total_bits);
    EXPECT_EQ(total_bits, c.total_bits) << "case bits " << c.bits << ", n " << c.samples.size();
    EXPECT_EQ(one_bits, c.one_bits) << "case bits " << c.bits << ", n " << c.samples.size();
    EXPECT_EQ(median, c.median) << "case bits " << c.bits << ", n " << c.samples.size();
    EXPECT_EQ(out, c.after) << "case bits " << c.bits << ", n " << c.samples.size();
  }
}

}  // namespace
}  // namespace tarn
