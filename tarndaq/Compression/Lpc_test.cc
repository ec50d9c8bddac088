/*
 * Checks the linear predictor against a second, plainly written computation of its residuals, and
 * then the fit, the kept statistics and the predictor file. A shared list of predictors is run
 * over short, full-scale and generated records; the forward result must equal the plain one and
 * the inverse must give back the samples. The size the fit reports is compared with the bits an
 * encoder writes for the same residuals. The generated waveforms take fixed seeds, so a failure
 * can be repeated.
 */
#include "tarndaq/Compression/Lpc.hh"

#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using tarn::adc_type;
using tarn::LpcPredictor;
using Record = std::vector<adc_type>;

// The residuals written plainly: sample 0 as its value, samples 1 .. p - 1 as
// differences, then floor(sum q_j s[i-j] / 2^k) with the division done in
// long double and floored, all modulo 2^16.
Record referenceResiduals(Record const& s, LpcPredictor const& p) {
  Record r(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::int64_t pred = 0;
    // Samples before index p lack p predecessors. Sample 0 keeps the prediction 0 and so its own
    // value; with order 1, sample 1 is already predicted by the coefficients.
    if (i >= p.order()) {
      std::int64_t sum = 0;
      for (unsigned j = 1; j <= p.order(); ++j)
        sum += std::int64_t{p.coefficients[j - 1]} * s[i - j];
      // Floor and integer division differ below zero: a sum of -3 at shift 1 gives -2 here, where
      // division would give -1. The sums stay below 2^40, so the conversion to long double is
      // exact.
      pred = static_cast<std::int64_t>(
          std::floor(static_cast<long double>(sum) / std::ldexp(1.0L, static_cast<int>(p.shift))));
    } else if (i > 0) {
      pred = s[i - 1];
    }
    // The mask wraps a negative difference into 16 bits: sample 0 with prediction 4095 gives
    // 61441.
    r[i] = static_cast<adc_type>((std::int64_t{s[i]} - pred) & 0xFFFF);
  }
  return r;
}

// Correlated baseline noise (an AR(2) component, a slow walk, a pickup line)
// with pulses, clipped to `bits`.
Record pulsesOnCorrelatedNoise(std::size_t n, unsigned bits, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> white(0, 1.5);
  // The largest sample value, 4095 for 12 bits; the baseline and the pulse height scale with it,
  // while the noise does not.
  double const top = std::ldexp(1.0, static_cast<int>(bits)) - 1;
  Record out(n);
  double a1 = 0, a2 = 0, walk = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double const a = 1.3 * a1 - 0.45 * a2 + white(rng);
    // a2 must take the old a1 before a1 is overwritten, or both would hold the newest value.
    a2 = a1;
    a1 = a;
    walk = 0.999 * walk + 0.05 * white(rng);
    double v = top * 0.2 + a + walk + 3 * std::sin(0.01 * static_cast<double>(i));
    std::size_t const phase = i % 500;
    // A pulse starts at sample 100 of every 500 and falls by a factor e every 12 samples. Its
    // first drop, 0.4 of full scale, exceeds the baseline at 0.2, so the start of each pulse is
    // clipped at 0: for 12 bits, about 819 - 1638.
    if (phase >= 100 && phase < 160) v -= 0.4 * top * std::exp(-(phase - 100.0) / 12.0);
    out[i] = static_cast<adc_type>(std::clamp(std::lround(v), 0L, static_cast<long>(top)));
  }
  return out;
}

// The name goes into the failure trace. The short records share one name, so the trace adds the
// size.
struct Case {
  char const* name;
  Record samples;
};

std::vector<Case> cases() {
  std::vector<Case> c = {{"empty", {}}};
  // Lengths 1 to 9 lie on both sides of the highest order: with order 8 only the record of 9 has a
  // sample past the warm-up.
  for (std::size_t n = 1; n <= 9; ++n) {
    Record r(n);
    // Alternates between the ends of the range, for example 0, 65528, 6, 65514, so that
    // differences wrap modulo 2^16.
    for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<adc_type>(i % 2 ? 65535 - 7 * i : 3 * i);
    c.push_back({"short record", r});
  }
  c.push_back({"full-scale steps, 12 bits", {0, 4095, 0, 4095, 4095, 0, 0, 4095, 0, 4095, 4095}});
  c.push_back({"full-scale steps, 14 bits", {16383, 0, 16383, 0, 0, 16383, 16383, 0, 1, 16382}});
  c.push_back({"full-scale steps, 16 bits", {65535, 0, 65535, 0, 0, 65535, 1, 65534, 65535, 0}});
  c.push_back({"pulses on correlated noise, 12 bits", pulsesOnCorrelatedNoise(3000, 12, 3)});
  c.push_back({"pulses on correlated noise, 14 bits", pulsesOnCorrelatedNoise(3000, 14, 7)});
  c.push_back({"pulses on correlated noise, 16 bits", pulsesOnCorrelatedNoise(3000, 16, 9)});
  return c;
}

// Predictors from the plain difference to the bounds: every order, the
// largest shift and coefficients.
std::vector<LpcPredictor> predictors() {
  // With eight coefficients of this size the sums need more than 32 bits. Their magnitudes add up
  // to 2^23, far above lpc_fast_coefficient_sum, as does the 34384 of the order 2 entry; the other
  // entries stay below it.
  std::int32_t const big = static_cast<std::int32_t>(tarn::max_lpc_coefficient);
  std::vector<LpcPredictor> p = {{0, {1}},
                                 {14, {16384 + 9000, -9000}},
                                 {10, {2000, -1100, 150}},
                                 {20, {big, -big, big, -big, big, -big, big, -big}},
                                 {0, {-big, -big, -big, -big, -big, -big, -big, -big}},
                                 {12, {5000, -1500, 800, -300, 100, -50, 30, -10}}};
  // Fills in the orders the list above lacks. Only the newest and the oldest sample have weight,
  // so a wrong reach back of p samples shows; the coefficients sum to 8192, which is 2^13.
  for (unsigned order = 4; order <= 7; ++order) {
    LpcPredictor q{13, std::vector<std::int32_t>(order, 0)};
    q.coefficients[0] = 8192 + 3000;
    q.coefficients[order - 1] = -3000;
    p.push_back(q);
  }
  return p;
}

TEST(Lpc, ResidualsMatchThePlainVersionAndRoundTrip) {
  for (auto const& c : cases())
    for (LpcPredictor const& p : predictors()) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.samples.size()) + ", order " +
                   std::to_string(p.order()) + ", shift " + std::to_string(p.shift));
      Record r(c.samples.size());
      tarn::toLpcResiduals(c.samples.data(), c.samples.data() + c.samples.size(), r.data(), p);
      EXPECT_EQ(r, referenceResiduals(c.samples, p));
      // Output over the input is allowed, and would go wrong if a sample were overwritten while
      // later predictions still needed it.
      Record inPlace = c.samples;
      tarn::toLpcResiduals(inPlace.data(), inPlace.data() + inPlace.size(), inPlace.data(), p);
      EXPECT_EQ(inPlace, r);
      tarn::fromLpcResiduals(r.data(), r.data() + r.size(), p);
      EXPECT_EQ(r, c.samples);
    }
}

// Records are predicted one by one, whether eight records of equal length
// are restored together (the vector path, for coefficients summing to at most
// 2^15 - 1 in magnitude) or one at a time.
TEST(Lpc, RecordsArePredictedEachFromItsOwnStart) {
  Record const s = pulsesOnCorrelatedNoise(1003, 14, 5);
  // no
  for (LpcPredictor const& p : predictors())
    for (std::size_t len :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{100},
          std::size_t{125}, std::size_t{1003}, std::size_t{5000}}) {
      SCOPED_TRACE("record length " + std::to_string(len) + ", order " + std::to_string(p.order()) +
                   ", shift " + std::to_string(p.shift));
      // The expected symbols come from cutting the samples into records first and starting the
      // plain version afresh on each, so a prediction that reached into the previous record would
      // differ.
      Record expected;
      // Length 0 means one record, as do 1003 and 5000 here. Length 125 gives eight full records
      // and a rest of 3 samples, length 100 ten and a rest of 3, and length 1 codes each sample as
      // its value.
      std::size_t const step = len == 0 ? s.size() : len;
      for (std::size_t at = 0; at < s.size(); at += step) {
        Record const r = referenceResiduals(
            Record(s.begin() + at, s.begin() + std::min(s.size(), at + step)), p);
        expected.insert(expected.end(), r.begin(), r.end());
      }
      Record r(s.size());
      tarn::toLpcRecordResiduals(s.data(), s.data() + s.size(), r.data(), p, len);
      EXPECT_EQ(r, expected);
      tarn::fromLpcRecordResiduals(r.data(), r.data() + r.size(), p, len);
      EXPECT_EQ(r, s);
    }
}

TEST(Lpc, RefusesPredictorsOutOfBounds) {
  std::int32_t const over = static_cast<std::int32_t>(tarn::max_lpc_coefficient + 1);
  // In turn: no coefficients, nine of them, a shift of 21, and a coefficient one beyond the bound
  // on either side.
  std::vector<LpcPredictor> const bad = {
      {0, {}}, {0, std::vector<std::int32_t>(9, 1)}, {21, {1}}, {3, {over}}, {3, {1, -over}}};
  Record s = {1, 2, 3};
  for (LpcPredictor const& p : bad) {
    EXPECT_FALSE(tarn::lpcProblem(p).empty());
    EXPECT_THROW(tarn::toLpcResiduals(s.data(), s.data() + 3, s.data(), p), cet::exception);
    EXPECT_THROW(tarn::fromLpcResiduals(s.data(), s.data() + 3, p), cet::exception);
  }
  // The calls above work in place, so unchanged samples show that the predictor is checked before
  // anything is written.
  EXPECT_EQ(s, (Record{1, 2, 3}));
}

// The fit codes correlated noise in fewer bits than the differences, its
// size is exact (what the encoder writes with its table), and its
// coefficients sum to 2^shift.
TEST(Lpc, FitBeatsDifferencesOnCorrelatedNoiseAndItsSizeIsExact) {
  tarn::LpcStatistics stats;
  for (unsigned seed = 20; seed < 24; ++seed) {
    Record const r = pulsesOnCorrelatedNoise(2000, 14, seed);
    // Each waveform gives four records of 500, sixteen in all, well under the default bound; hence
    // the 8000 samples expected below.
    stats.addRecords(r.data(), r.data() + r.size(), 500);
  }
  tarn::LpcTableRule const rule{0.001, tarn::weighted_code_bits};
  tarn::LpcFit const fit = tarn::fitLpc(stats, rule);
  ASSERT_TRUE(tarn::lpcProblem(fit.predictor).empty());
  std::int64_t sum = 0;
  for (auto q : fit.predictor.coefficients) sum += q;
  EXPECT_EQ(sum, std::int64_t{1} << fit.predictor.shift);
  std::int64_t magnitudes = 0;
  for (auto q : fit.predictor.coefficients) magnitudes += std::abs(std::int64_t{q});
  EXPECT_LE(magnitudes, tarn::lpc_fast_coefficient_sum);
  EXPECT_EQ(fit.samples, 8000u);
  EXPECT_EQ(fit.counts, tarn::lpcResidualCounts(stats, fit.predictor));

  // The encoder writes exactly fit.bits with the table built by the rule.
  tarn::SymsVec observed, weights;
  for (std::size_t s = 0; s < fit.counts.size(); ++s)
    observed.emplace_back(static_cast<unsigned>(s), fit.counts[s]);
  // The table is built from the weighted copy, while observed keeps the true counts that the coded
  // size is summed over.
  weights = observed;
  tarn::weightCounts(weights, rule.unseen_share, 1);
  tarn::HuffmanTable const huff(weights, rule.max_code_bits);
  tarn::SymTable table;
  huff.extractTable(table);
  std::sort(table.begin(), table.end(),
            [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
  Record residuals(stats.samples().size());
  // The kept records lie end to end and are all 500 long, so splitting at 500 gives the same
  // residuals as lpcResidualCounts, which follows the record ends.
  tarn::toLpcRecordResiduals(stats.samples().data(),
                             stats.samples().data() + stats.samples().size(), residuals.data(),
                             fit.predictor, 500);
  tarn::Encoder const encode(table, false);
  tarn::DataVec out(residuals.size() + 1);
  EXPECT_EQ(encode(residuals, out), fit.bits);

  // The plain difference is among the candidates, so the fit is never worse.
  tarn::LpcPredictor const diff{0, {1}};
  std::vector<std::uint64_t> const dc = tarn::lpcResidualCounts(stats, diff);
  tarn::SymsVec dobs;
  for (std::size_t s = 0; s < dc.size(); ++s) dobs.emplace_back(static_cast<unsigned>(s), dc[s]);
  tarn::SymsVec dw = dobs;
  tarn::weightCounts(dw, rule.unseen_share, 1);
  std::uint64_t const diffBits = tarn::HuffmanTable(dw, rule.max_code_bits).codedBits(dobs);
  // Asks for a gain of more than 3 percent over the differences, sized by the same rule, not just
  // a smaller number.
  EXPECT_LT(fit.bits, diffBits * 97 / 100);
  EXPECT_GT(fit.predictor.order(), 1u);
}

TEST(Lpc, StatisticsKeepWholeRecordsUpToTheirBound) {
  Record const s = pulsesOnCorrelatedNoise(1000, 12, 1);
  // Two records of 300 fit into 650; the third would make 900, so adding stops there and the last
  // 100 samples are not kept either. All 1000 still count as seen.
  tarn::LpcStatistics stats(650);
  stats.addRecords(s.data(), s.data() + s.size(), 300);
  EXPECT_EQ(stats.seen(), 1000u);
  EXPECT_EQ(stats.samples(), Record(s.begin(), s.begin() + 600));
  EXPECT_EQ(stats.recordEnds(), (std::vector<std::size_t>{300, 600}));
  // Without samples fitLpc returns before it builds any table, with the difference predictor and a
  // size of 0.
  tarn::LpcFit const none = tarn::fitLpc(tarn::LpcStatistics(), tarn::LpcTableRule{});
  EXPECT_EQ(none.predictor, (LpcPredictor{0, {1}}));
  EXPECT_EQ(none.bits, 0u);
}

TEST(Lpc, FileRoundTripsAndHostileFilesAreRefusedNamingTheLine) {
  tarn::testing::ScratchDir dir;
  for (LpcPredictor const& p : predictors()) {
    // The same file is written again for each predictor, so text left over from a longer one would
    // make the next read fail or differ.
    tarn::writeLpcFile(dir.file("p.txt"), p);
    EXPECT_EQ(tarn::readLpcFile(dir.file("p.txt")), p);
  }
  // A default predictor has no coefficients, so its order 0 is refused.
  EXPECT_THROW(tarn::writeLpcFile(dir.file("bad.txt"), LpcPredictor{}), cet::exception);
  EXPECT_THROW(tarn::readLpcFile(dir.file("missing.txt")), cet::exception);
  EXPECT_EQ(tarn::parseLpcText("# c\n\n order 2 \nshift 3\ncoefficients 9 -1\n", "f"),
            (LpcPredictor{3, {9, -1}}));
  // where is a piece of the expected message, either the line number or part of the text.
  struct Bad {
    char const* text;
    char const* where;
  };
  // Comment lines are held to the length limit too, because it is tested before the '#' is looked
  // at.
  std::string const longLine = "# " + std::string(1100, 'x') + "\n";
  std::vector<Bad> const bad = {
      {"", "needs the keys"},
      {"order 2\nshift 3\n", "keys"},
      {"order 2\nshift 3\ncoefficients 1\n", "line 3"},
      {"order 2\nshift 3\ncoefficients 1 2 3\n", "line 3"},
      {"order 9\nshift 3\ncoefficients 1\n", "line 1"},
      {"order 0\n", "line 1"},
      {"order 2\norder 2\n", "line 2"},
      {"order 1\nshift 21\ncoefficients 1\n", "line 2"},
      {"order 1\nshift -1\ncoefficients 1\n", "line 2"},
      {"order 1\nshift 3 4\ncoefficients 1\n", "line 2"},
      {"order 1\nshift 3\ncoefficients 1048577\n", "line 3"},
      {"order 1\nshift 3\ncoefficients 99999999999999999999999\n", "line 3"},
      {"order 1\nshift 3\ncoefficients +1\n", "line 3"},
      {"order 1\nshift 3\ncoefficients 0x10\n", "line 3"},
      {"order 1\nshift 3\ncoefficients 1 1 1 1 1 1 1 1 1\n", "line 3"},
      {"order 1\nshift 3\ncoefficients 1\ncoefficients 1\n", "line 4"},
      {"order 1\nshift 3\ncoefficients 1\nbias 2\n", "line 4"},
  };
  for (Bad const& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      tarn::parseLpcText(b.text, "the/file.txt");
      // ADD_FAILURE records the failure without throwing, so the handler below does not catch it
      // and the remaining texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (cet::exception const& e) {
      EXPECT_NE(e.explain_self().find("the/file.txt"), std::string::npos) << e.explain_self();
      EXPECT_NE(e.explain_self().find(b.where), std::string::npos) << e.explain_self();
    }
  }
  EXPECT_THROW(tarn::parseLpcText(longLine + "order 1\nshift 0\ncoefficients 1\n", "f"),
               cet::exception);
  // Exceeds the 65536 bytes allowed for the text, which is tested before it is split into lines.
  EXPECT_THROW(tarn::parseLpcText(std::string(70000, '#'), "f"), cet::exception);
}

}  // namespace
