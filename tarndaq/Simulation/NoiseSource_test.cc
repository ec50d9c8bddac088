#include "tarndaq/Simulation/NoiseSource.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarn {
namespace {

constexpr double two_pi = 6.283185307179586;

// Nothing but the baseline; each test adds the component it looks at.
NoiseSource::Config silent() {
  NoiseSource::Config c;
  c.adc_bits = 14;
  c.baseline = 8000.0;
  c.white_sd = 0.0;
  c.smoothing = 0.0;
  c.walk_sd = 0.0;
  return c;
}

std::vector<adc_type> record(NoiseSource const& s, std::size_t n, uint64_t key) {
  std::vector<adc_type> out(n);
  s.fill(out.data(), n, key);
  return out;
}

// Mean, sd and the correlation of samples `lag` apart, over many records.
struct Moments {
  double mean = 0.0, sd = 0.0, corr = 0.0;
};

Moments moments(NoiseSource const& s, std::size_t n, unsigned records, std::size_t lag) {
  double sum = 0.0, sum2 = 0.0, cross = 0.0, pairs = 0.0, count = 0.0;
  std::vector<std::vector<adc_type>> all;
  for (unsigned r = 0; r < records; ++r) {
    auto const x = record(s, n, 1000 + r);
    for (std::size_t i = 0; i < n; ++i) {
      sum += x[i];
      sum2 += double(x[i]) * x[i];
      count += 1.0;
    }
    all.push_back(x);
  }
  Moments m;
  m.mean = sum / count;
  m.sd = std::sqrt(sum2 / count - m.mean * m.mean);
  for (auto const& x : all)
    for (std::size_t i = 0; i + lag < n; ++i, pairs += 1.0)
      cross += (x[i] - m.mean) * (x[i + lag] - m.mean);
  m.corr = cross / pairs / (m.sd * m.sd);
  return m;
}

TEST(NoiseSource, SameKeySameRecordAndRecordsNeverRepeat) {
  NoiseSource const s(NoiseSource::Config{});  // the V1720-like defaults
  EXPECT_EQ(record(s, 2500, 42), record(s, 2500, 42));
  // A shorter record is the start of the longer one (chunks do not depend on
  // the length).
  auto const full = record(s, 2500, 42), part = record(s, 1000, 42);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));
  // No window of 32 samples shows up twice across 300 records: noise is not
  // copied between channels or events.
  std::set<std::vector<adc_type>> windows;
  std::size_t total = 0;
  for (uint64_t key = 1; key <= 300; ++key) {
    auto const x = record(s, 2500, key);
    for (std::size_t i = 0; i + 32 <= x.size(); i += 8, ++total)
      windows.insert(std::vector<adc_type>(x.begin() + i, x.begin() + i + 32));
  }
  EXPECT_EQ(windows.size(), total);
}

// The samples of a key are fixed by the arithmetic alone: the same on every
// build and processor (the vectorised passes, with or without AVX2, round as
// the scalar code does), which is what lets the checkers make a fragment
// again from its seed. A change of this hash is a change of every simulated
// event.
TEST(NoiseSource, RecordsOfAKeyAreTheSameOnEveryBuild) {
  NoiseSource::Config c = silent();
  c.white_sd = 2.0;
  c.smoothing = 0.7;
  c.walk_sd = 1.5;
  c.walk_tau = 4000.0;
  c.pickup = {{0.0016, 0.8}, {0.125, 0.3}};
  c.preamp_tau = 500.0;
  c.preamp_rise = 4.0;
  c.preamp_rate = 1e-3;
  c.preamp_amplitude = 300.0;
  c.preamp_amplitude_sd = 100.0;
  NoiseSource const s(c);
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the samples
  for (uint64_t key = 1; key <= 100; ++key)
    for (adc_type v : record(s, 1000, key)) h = (h ^ v) * 1099511628211ull;
  EXPECT_EQ(h, 0x5b3323532fcb7240ull);
}

TEST(NoiseSource, EachComponentHasItsLevelAndCorrelation) {
  struct Case {
    char const* name;
    std::function<void(NoiseSource::Config&)> set;
    std::size_t lag;
    double sd, corr;  // expected; corr within 0.05
  };
  Case const cases[] = {
      // White: no correlation; sd with the rounding's 1/12.
      {"white", [](auto& c) { c.white_sd = 3.0; }, 1, std::sqrt(9.0 + 1.0 / 12), 0.0},
      // Smoothed: the same sd, neighbours correlated by (s + s^3) / (1 + s^2 + s^4).
      {"smoothed",
       [](auto& c) {
         c.white_sd = 6.0;
         c.smoothing = 1.0;
       },
       1, std::sqrt(36.0 + 1.0 / 12), 2.0 / 3.0},
      // The walk: its stationary sd, and exp(-lag / tau) between samples.
      {"walk",
       [](auto& c) {
         c.walk_sd = 6.0;
         c.walk_tau = 400.0;
       },
       100, std::sqrt(36.0 + 1.0 / 12), std::exp(-100.0 / 400.0)},
      // A pickup line: sd amplitude / sqrt(2); half a period apart, -1.
      {"pickup",
       [](auto& c) {
         c.pickup = {{0.05, 10.0}};
       },
       10, std::sqrt(50.0 + 1.0 / 12), -1.0},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    NoiseSource::Config c = silent();
    k.set(c);
    Moments const m = moments(NoiseSource(c), 2048, 400, k.lag);
    EXPECT_NEAR(m.mean, c.baseline, 0.05 * k.sd + 0.01);
    EXPECT_NEAR(m.sd, k.sd, 0.05 * k.sd);
    EXPECT_NEAR(m.corr, k.corr, 0.05);
  }
}

// Each record draws its own phase of a pickup line.
TEST(NoiseSource, PickupPhaseIsNewInEveryRecord) {
  NoiseSource::Config c = silent();
  c.pickup = {{1.0 / 64, 100.0}};
  NoiseSource const s(c);
  double sum_cos = 0.0, sum_sin = 0.0;
  unsigned const records = 200;
  for (unsigned r = 0; r < records; ++r) {
    auto const x = record(s, 1024, r + 1);
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      re += (x[i] - c.baseline) * std::cos(two_pi * i / 64.0);
      im += (x[i] - c.baseline) * std::sin(two_pi * i / 64.0);
    }
    double const amplitude = 2.0 * std::hypot(re, im) / x.size();
    EXPECT_NEAR(amplitude, 100.0, 1.0);
    sum_cos += re / std::hypot(re, im);
    sum_sin += im / std::hypot(re, im);
  }
  // Uniform phases: the mean phasor is near 0 (about 1 / sqrt(records)).
  EXPECT_LT(std::hypot(sum_cos, sum_sin) / records, 0.2);
}

// Preamplifier steps: a mean of rate * height * (tau - rise) above the
// baseline (each step's area), and one step decays by e over tau.
TEST(NoiseSource, PreamplifierStepsDecayWithTheirTimeConstant) {
  NoiseSource::Config c = silent();
  c.baseline = 1000.0;
  c.preamp_tau = 500.0;
  c.preamp_rise = 4.0;
  c.preamp_rate = 2e-3;
  c.preamp_amplitude = 100.0;
  c.preamp_amplitude_sd = 0.0;
  Moments const m = moments(NoiseSource(c), 4096, 100, 1);
  EXPECT_NEAR(m.mean - c.baseline, c.preamp_rate * 100.0 * (500.0 - 4.0), 5.0);

  // One large step in a quiet record: from its peak, down by e over tau.
  c.preamp_rate = 2e-5;
  c.preamp_amplitude = 4000.0;
  NoiseSource const s(c);
  unsigned seen = 0;
  for (uint64_t key = 1; key <= 400 && seen < 5; ++key) {
    auto const x = record(s, 4096, key);
    auto const peak = std::max_element(x.begin(), x.end());
    std::size_t const at = static_cast<std::size_t>(peak - x.begin());
    // Quiet before the step, and room for one tau after it.
    if (*peak < c.baseline + 3000.0 || x.front() != c.baseline || at + 500 >= x.size()) continue;
    ++seen;
    double const top = *peak - c.baseline, later = x[at + 500] - c.baseline;
    if (std::any_of(peak, x.begin() + at + 500, [&](adc_type v) { return v > *peak; })) continue;
    EXPECT_NEAR(later / top, std::exp(-1.0), 0.03) << "key " << key;
  }
  EXPECT_GT(seen, 0u);
}

TEST(NoiseSource, SamplesStayInTheAdcRange) {
  NoiseSource::Config c = silent();
  c.adc_bits = 12;
  c.baseline = 4090.0;
  c.white_sd = 50.0;
  for (double base : {4090.0, 5.0}) {
    c.baseline = base;
    auto const x = record(NoiseSource(c), 4096, 3);
    EXPECT_LE(*std::max_element(x.begin(), x.end()), 4095);
    EXPECT_TRUE(std::count(x.begin(), x.end(), base > 100 ? 4095 : 0) > 0);
  }
}

TEST(NoiseSource, RejectsConfigurationsOutOfRangeNamingTheField) {
  struct Case {
    char const* field;
    std::function<void(NoiseSource::Config&)> set;
  };
  Case const cases[] = {
      {"adc_bits", [](auto& c) { c.adc_bits = 17; }},
      {"baseline", [](auto& c) { c.baseline = 20000.0; }},
      {"white_sd", [](auto& c) { c.white_sd = NAN; }},
      {"walk_sd", [](auto& c) { c.walk_sd = -1.0; }},
      {"smoothing", [](auto& c) { c.smoothing = 1.1; }},
      {"walk_tau", [](auto& c) { c.walk_tau = 0.5; }},
      {"pickup frequency",
       [](auto& c) {
         c.pickup = {{0.6, 1.0}};
       }},
      {"pickup amplitude",
       [](auto& c) {
         c.pickup = {{0.1, -1.0}};
       }},
      {"pickup (number",
       [](auto& c) {
         c.pickup.assign(17, {0.1, 1.0});
       }},
      {"preamp_rise", [](auto& c) { c.preamp_tau = 10.0, c.preamp_rise = 10.0; }},
      {"preamp_rate", [](auto& c) { c.preamp_tau = 1000.0, c.preamp_rate = 0.5; }},
      {"preamp_amplitude_sd", [](auto& c) { c.preamp_tau = 100.0, c.preamp_amplitude_sd = -1; }},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.field);
    NoiseSource::Config c;
    k.set(c);
    try {
      NoiseSource{c};
      ADD_FAILURE() << "accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "NoiseSourceConfig");
      EXPECT_NE(std::string(e.what()).find(k.field), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tarn
