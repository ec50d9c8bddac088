/*
 * Checks the predictors against a second, plainly written implementation and against the Huffman
 * encoder. referenceResiduals gives the expected residuals, while cases and
 * pulsesOnCorrelatedNoise supply inputs from empty records to long noisy ones. The tests go from
 * single records to residual counts, record-wise splitting and coded size, and end with refused
 * arguments and small hand-computed values. Expected results are computed from the same samples
 * during the run, so no stored waveform has to match the random numbers.
 */
#include "tarndaq/Compression/Predictor.hh"

#include "tarndaq/Compression/Encoder.hh"
#include "tarndaq/Compression/HuffmanTable.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using tarn::adc_type;
using Record = std::vector<adc_type>;

// The residuals written plainly: the prediction of sample i uses the
// min(i, order) previous samples with the binomial coefficients of the fixed
// predictors, in 64-bit signed arithmetic, then modulo 2^16.
Record referenceResiduals(Record const& s, unsigned order) {
  // Row k holds the factors of order k, nearest predecessor first: row 2 is 2 * s[i-1] - s[i-2].
  static int const coef[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {3, -3, 1}};
  Record r(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // As k never exceeds i, the index i - 1 - j below stays at 0 or above.
    unsigned const k = static_cast<unsigned>(std::min<std::size_t>(i, order));
    std::int64_t pred = 0;
    for (unsigned j = 0; j < k; ++j) pred += coef[k][j] * static_cast<std::int64_t>(s[i - 1 - j]);
    // The mask maps a negative difference to its value modulo 2^16: a step from 65535 to 0 at
    // order 1 gives -65535, which becomes 1.
    r[i] = static_cast<adc_type>((static_cast<std::int64_t>(s[i]) - pred) & 0xFFFF);
  }
  return r;
}

// Correlated baseline noise with a slow walk and pulses, as a PMT channel
// gives, clipped to `bits`.
Record pulsesOnCorrelatedNoise(std::size_t n, unsigned bits, unsigned seed) {
  // The seed fixes the generator, but the standard leaves the algorithm of normal_distribution
  // open, so samples can differ between libraries.
  std::mt19937 rng(seed);
  std::normal_distribution<double> white(0, 1.5);
  double const top = std::ldexp(1.0, static_cast<int>(bits)) - 1;
  Record out(n);
  double ar = 0, walk = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ar = 0.8 * ar + white(rng);
    walk = 0.999 * walk + 0.05 * white(rng);
    double v = top * 0.2 + ar + walk + 3 * std::sin(0.01 * static_cast<double>(i));
    std::size_t const phase = i % 500;
    // Each 500 samples hold one pulse at phases 100 to 159. It starts at 0.4 * top below a
    // baseline near 0.2 * top, so its first samples fall under zero and are clipped to 0, which
    // adds a sharp edge and a flat stretch.
    if (phase >= 100 && phase < 160) v -= 0.4 * top * std::exp(-(phase - 100.0) / 12.0);
    out[i] = static_cast<adc_type>(std::clamp(std::lround(v), 0L, static_cast<long>(top)));
  }
  return out;
}

struct Case {
  char const* name;
  Record samples;
};

std::vector<Case> cases() {
  // Lengths 0 to 3 end within or exactly at the warm-up of order 3, and the full-scale steps make
  // residuals wrap modulo 2^16.
  std::vector<Case> c = {
      {"empty", {}},
      {"one sample", {4095}},
      {"two samples", {0, 65535}},
      {"three samples", {16383, 0, 16383}},
      {"full-scale steps, 12 bits", {0, 4095, 0, 4095, 4095, 0, 0, 4095}},
      {"full-scale steps, 16 bits", {65535, 0, 65535, 0, 0, 65535, 1, 65534, 65535}},
  };
  c.push_back({"pulses on correlated noise, 14 bits", pulsesOnCorrelatedNoise(5000, 14, 7)});
  std::mt19937 rng(3);
  Record walk(3000);
  int v = 32768;
  // Steps lie in -20 .. 20. Should the walk leave the 16-bit range, the cast wraps it, which the
  // modular residuals must also survive.
  for (auto& w : walk) w = static_cast<adc_type>(v += static_cast<int>(rng() % 41) - 20);
  c.push_back({"random walk, 16 bits", walk});
  return c;
}

TEST(Predictor, ResidualsMatchThePlainVersionAndRoundTripForEveryOrder) {
  for (auto const& c : cases())
    for (unsigned order = 0; order <= tarn::max_predictor_order; ++order) {
      SCOPED_TRACE(std::string(c.name) + ", " + tarn::predictorName(order));
      Record r(c.samples.size());
      tarn::toResiduals(c.samples.data(), c.samples.data() + c.samples.size(), r.data(), order);
      EXPECT_EQ(r, referenceResiduals(c.samples, order));
      // Coding onto the input itself must give the same residuals, which fails if a sample is
      // overwritten before it has served as predecessor.
      Record inPlace = c.samples;
      tarn::toResiduals(inPlace.data(), inPlace.data() + inPlace.size(), inPlace.data(), order);
      EXPECT_EQ(inPlace, r);
      // Decoding overwrites r, so it comes after the comparisons that need the residuals.
      tarn::fromResiduals(r.data(), r.data() + r.size(), order);
      EXPECT_EQ(r, c.samples);
    }
}

TEST(Predictor, CountsOfEveryOrderAreThoseOfItsResiduals) {
  tarn::ResidualCounts counts;
  std::vector<std::vector<std::uint64_t>> expected(4, std::vector<std::uint64_t>(65536, 0));
  for (auto const& c : cases()) {
    // Each case is added as its own record; predecessors carried over from the previous case would
    // shift the counts away from the expected ones.
    counts.add(c.samples.data(), c.samples.data() + c.samples.size());
    for (unsigned order = 0; order <= 3; ++order)
      for (adc_type r : referenceResiduals(c.samples, order)) ++expected[order][r];
  }
  for (unsigned order = 0; order <= 3; ++order) EXPECT_EQ(counts.counts(order), expected[order]);
}

// Records are predicted one by one: a record's residuals are those of the
// record alone, the last record may be short, and length 0 is one record.
TEST(Predictor, RecordsArePredictedEachFromItsOwnStart) {
  // With 1003 samples, length 100 leaves a last record of 3, 1003 fits exactly and 5000 exceeds
  // the input. At length 1 each sample is its own residual, and at length 2 no prediction goes
  // beyond order 1.
  Record const s = pulsesOnCorrelatedNoise(1003, 12, 5);
  for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100},
                          std::size_t{1003}, std::size_t{5000}})
    for (unsigned order = 0; order <= tarn::max_predictor_order; ++order) {
      SCOPED_TRACE("record length " + std::to_string(len) + ", " + tarn::predictorName(order));
      Record expected;
      tarn::ResidualCounts byRecord, counts;
      // A step of 0 would never advance the loop, so length 0 becomes the whole input.
      std::size_t const step = len == 0 ? s.size() : len;
      for (std::size_t at = 0; at < s.size(); at += step) {
        Record const rec(s.begin() + at, s.begin() + std::min(s.size(), at + step));
        Record const r = referenceResiduals(rec, order);
        expected.insert(expected.end(), r.begin(), r.end());
        // Counting hand-cut records through add gives the reference for addRecords, which has to
        // cut them itself.
        byRecord.add(rec.data(), rec.data() + rec.size());
      }
      Record r(s.size());
      tarn::toRecordResiduals(s.data(), s.data() + s.size(), r.data(), order, len);
      EXPECT_EQ(r, expected);
      counts.addRecords(s.data(), s.data() + s.size(), len);
      EXPECT_EQ(counts.counts(order), byRecord.counts(order));
      EXPECT_EQ(counts.samples(), s.size());
      tarn::fromRecordResiduals(r.data(), r.data() + r.size(), order, len);
      EXPECT_EQ(r, s);
    }
}

// The exact size of the counted residuals with a table is what the encoder
// writes for them.
TEST(Predictor, CodedSizeOfTheResidualCountsIsWhatTheEncoderWrites) {
  Record const train = pulsesOnCorrelatedNoise(20000, 14, 11);
  // Another seed gives the table data it was not built from, so the size check does not rest on
  // the training counts.
  Record const coded = pulsesOnCorrelatedNoise(8000, 14, 12);
  tarn::ResidualCounts trainCounts, codedCounts;
  trainCounts.add(train.data(), train.data() + train.size());
  codedCounts.add(coded.data(), coded.data() + coded.size());
  std::vector<std::uint64_t> bits;
  for (unsigned order = 0; order <= 3; ++order) {
    SCOPED_TRACE(tarn::predictorName(order));
    Record residuals(train.size());
    tarn::toResiduals(train.data(), train.data() + train.size(), residuals.data(), order);
    tarn::HuffmanTable const huff(residuals, 65536);
    tarn::SymTable table;
    huff.extractTable(table);
    // Puts the rows in symbol order before the encoder gets them.
    std::sort(table.begin(), table.end(),
              [](SymCode const& a, SymCode const& b) { return a.sym_ < b.sym_; });
    Record r(coded.size());
    tarn::toResiduals(coded.data(), coded.data() + coded.size(), r.data(), order);
    tarn::Encoder const encode(table, false);
    // Room for one 64-bit word per sample and one more.
    tarn::DataVec out(coded.size() + 1);
    std::uint64_t const written = encode(r, out);
    // codedCounts was filled once for all orders; here the counts of one order must predict the
    // bits written for the residuals made separately by toResiduals.
    EXPECT_EQ(huff.codedBits(tarn::residualSyms(codedCounts, order)), written);
    // Pushed in order of the loop, so bits[k] is the size for order k.
    bits.push_back(written);
  }
  // On correlated noise a predictor beats the plain values.
  EXPECT_LT(std::min({bits[1], bits[2], bits[3]}), bits[0]);
}

TEST(Predictor, RefusesWhatItCannotDo) {
  Record s = {1, 2, 3};
  // 4 is the first order past the limit. The check throws before anything is written, so s still
  // holds 1, 2, 3 when it is counted below.
  EXPECT_THROW(tarn::toResiduals(s.data(), s.data() + 3, s.data(), 4), cet::exception);
  EXPECT_THROW(tarn::fromResiduals(s.data(), s.data() + 3, 9), cet::exception);
  tarn::ResidualCounts counts;
  counts.add(s.data(), s.data() + s.size());
  EXPECT_THROW(tarn::residualSyms(counts, 4), cet::exception);
  tarn::SymsVec const syms = tarn::residualSyms(counts, 2);  // residuals 1, 1, 0
  // Unseen symbols keep their entries, so the index equals the symbol.
  ASSERT_EQ(syms.size(), 65536u);
  EXPECT_EQ(syms[1].sym, 1u);
  EXPECT_EQ(syms[1].count, 2u);
  EXPECT_EQ(syms[0].count, 1u);
  EXPECT_EQ(tarn::parsePredictorName("diffs"), 1u);
  EXPECT_EQ(tarn::parsePredictorName("order3"), 3u);
  EXPECT_THROW(tarn::parsePredictorName("order4"), cet::exception);
  // Four equally likely symbols need log2(4) = 2 bits each; an empty list has total 0 and must not
  // divide by it.
  EXPECT_DOUBLE_EQ(tarn::entropyBits({1, 1, 1, 1}), 2.0);
  EXPECT_DOUBLE_EQ(tarn::entropyBits({}), 0.0);
}

}  // namespace
