// Fitted linear prediction: the kept statistics, the fit of the candidate
// predictors and the choice among them by exact coded size.
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/SymProb.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarn {

LpcStatistics::LpcStatistics(std::size_t max_samples) : max_samples_(max_samples) {}

void LpcStatistics::addRecords(adc_type const* beg, adc_type const* end,
                               std::size_t record_length) {
  std::size_t const n = static_cast<std::size_t>(end - beg);
  seen_ += n;
  for (std::size_t at = 0; at < n;) {
    std::size_t const len = recordLengthAt(at, n, record_length);
    if (samples_.size() + len > max_samples_) return;
    samples_.insert(samples_.end(), beg + at, beg + at + len);
    ends_.push_back(samples_.size());
    at += len;
  }
}

std::vector<std::uint64_t> lpcResidualCounts(LpcStatistics const& stats, LpcPredictor const& p) {
  std::vector<std::uint64_t> counts(65536, 0);
  std::vector<adc_type> res(stats.samples().size());
  std::size_t at = 0;
  for (std::size_t end : stats.recordEnds()) {
    toLpcResiduals(stats.samples().data() + at, stats.samples().data() + end, res.data() + at, p);
    at = end;
  }
  for (adc_type r : res) ++counts[r];
  return counts;
}

namespace {

constexpr unsigned max_lag = max_lpc_order - 1;
using Autocorrelation = std::array<double, max_lag + 1>;

// The threshold on |difference| above which a difference counts as part of
// a step: 8 times the rms the median absolute difference implies (1.4826
// MAD for a normal distribution), at least 8.
double stepThreshold(LpcStatistics const& stats) {
  std::vector<std::uint64_t> hist(65536, 0);
  std::uint64_t n = 0;
  std::size_t at = 0;
  for (std::size_t end : stats.recordEnds()) {
    for (std::size_t i = at + 1; i < end; ++i) {
      int const d = int{stats.samples()[i]} - int{stats.samples()[i - 1]};
      ++hist[static_cast<std::size_t>(std::min(std::abs(d), 65535))];
      ++n;
    }
    at = end;
  }
  std::uint64_t seen = 0;
  std::size_t median = 0;
  while (median < hist.size() && 2 * (seen + hist[median]) < n) seen += hist[median++];
  return std::max(8.0, 8 * 1.4826 * static_cast<double>(median));
}

// The autocorrelation of the differences within records, lags 0 .. 7; with
// a finite threshold, products that involve a difference beyond it are left
// out.
Autocorrelation differenceAutocorrelation(LpcStatistics const& stats, double threshold) {
  Autocorrelation r{};
  std::vector<double> d;
  std::size_t at = 0;
  for (std::size_t end : stats.recordEnds()) {
    d.clear();
    for (std::size_t i = at + 1; i < end; ++i)
      d.push_back(static_cast<double>(stats.samples()[i]) -
                  static_cast<double>(stats.samples()[i - 1]));
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (std::abs(d[i]) > threshold) continue;
      for (unsigned lag = 0; lag <= max_lag && lag <= i; ++lag)
        if (std::abs(d[i - lag]) <= threshold) r[lag] += d[i] * d[i - lag];
    }
    at = end;
  }
  return r;
}

// Levinson-Durbin: the predictor coefficients of order m (b_1 .. b_m) from
// the autocorrelation r. A vanishing or unstable recursion ends with the
// coefficients reached so far, the rest 0.
std::vector<double> levinson(Autocorrelation const& r, unsigned m) {
  std::vector<double> a(m, 0.0), prev;
  double err = r[0] * (1 + 1e-9);
  for (unsigned i = 0; i < m; ++i) {
    if (!(err > 0)) break;
    double acc = r[i + 1];
    for (unsigned j = 0; j < i; ++j) acc -= a[j] * r[i - j];
    double const k = acc / err;
    if (!(std::abs(k) < 1)) break;
    prev = a;
    a[i] = k;
    for (unsigned j = 0; j < i; ++j) a[j] = prev[j] - k * prev[i - 1 - j];
    err *= 1 - k * k;
  }
  return a;
}

// The integrated predictor of the difference predictor b at shift k: order
// b.size() + 1, coefficients summing to 2^k.
LpcPredictor integrated(std::vector<double> const& b, unsigned shift) {
  double const one = std::ldexp(1.0, static_cast<int>(shift));
  double const bound = static_cast<double>(max_lpc_coefficient / 4);
  std::vector<std::int64_t> qb;
  for (double x : b) qb.push_back(std::llround(std::clamp(x * one, -bound, bound)));
  LpcPredictor p;
  p.shift = shift;
  std::int64_t last = -static_cast<std::int64_t>(one);  // -2^k: the "b_0" of s[n-1]
  for (std::int64_t x : qb) {
    p.coefficients.push_back(static_cast<std::int32_t>(x - last));
    last = x;
  }
  p.coefficients.push_back(static_cast<std::int32_t>(-last));
  return p;
}

// The exact size of the counted residuals coded with the table rule builds
// from them.
std::uint64_t codedSize(std::vector<std::uint64_t> const& counts, LpcTableRule const& rule) {
  SymsVec const observed = countedSyms(counts);
  SymsVec weights = observed;
  weightCounts(weights, rule.unseen_share, 1);
  HuffmanTable const table(weights, rule.max_code_bits);
  return table.codedBits(observed);
}

// The candidates beyond order 1 (differences), which fitLpc starts from:
// every higher order at a few shifts, from both autocorrelations, duplicates
// left out.
std::vector<LpcPredictor> candidates(LpcStatistics const& stats) {
  std::vector<LpcPredictor> out;
  auto add = [&out](LpcPredictor p) {
    if (!lpcFitsFast(p)) return;
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
  };
  Autocorrelation const all = differenceAutocorrelation(stats, 1e300);
  Autocorrelation const calm = differenceAutocorrelation(stats, stepThreshold(stats));
  for (Autocorrelation const* r : {&calm, &all})
    for (unsigned m = 1; m <= max_lag; ++m)
      for (unsigned shift : {10u, 14u}) add(integrated(levinson(*r, m), shift));
  return out;
}

}  // namespace

LpcFit fitLpc(LpcStatistics const& stats, LpcTableRule const& rule) {
  LpcFit best;
  best.predictor = integrated({}, 0);
  best.counts = lpcResidualCounts(stats, best.predictor);
  best.samples = stats.samples().size();
  if (best.samples == 0) return best;
  best.bits = codedSize(best.counts, rule);
  for (LpcPredictor const& p : candidates(stats)) {
    std::vector<std::uint64_t> counts = lpcResidualCounts(stats, p);
    std::uint64_t const bits = codedSize(counts, rule);
    bool const better =
        bits < best.bits || (bits == best.bits && p.order() < best.predictor.order());
    if (!better) continue;
    best.predictor = p;
    best.counts = std::move(counts);
    best.bits = bits;
  }
  return best;
}

}  // namespace tarn
