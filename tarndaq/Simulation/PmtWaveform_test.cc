/*
 * Checks the waveform generator on its output samples alone. quiet() turns off the three random
 * pulse sources, and each test then turns on what it measures, often with noise and height spread
 * at zero so that samples or areas can be predicted. deficit() and spe_area work together to turn
 * a summed depth into a number of photoelectrons. The statistical tests run with fixed seeds, so
 * their results repeat.
 */
#include "tarndaq/Simulation/PmtWaveform.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace tarn {
namespace {

// A configuration without any pulses.
PmtWaveform::Config quiet() {
  PmtWaveform::Config c;
  c.dark_rate = 0.0;
  c.trigger_pe_mean = 0.0;
  c.large_pulse_rate = 0.0;
  return c;
}

// Area of one single-photoelectron pulse of height 15 and shape constant 1:
// 15 e (1 - 9 e^-8) counts x samples, the shape being cut at 8 constants.
double const spe_area = 15.0 * std::exp(1.0) * (1.0 - 9.0 * std::exp(-8.0));

// Pulses go down from the baseline, so their area comes out positive. Dividing it by spe_area
// estimates the number of photoelectrons.
double deficit(ADCCountVec const& w, double baseline) {
  double sum = 0;
  for (adc_type v : w) sum += baseline - v;
  return sum;
}

TEST(PmtWaveform, SameSeedGivesSameSamplesOtherSeedDiffers) {
  PmtWaveform::Config c;
  PmtWaveform a(c), b(c);
  // The generators a and b hold their own copy of the configuration, so this change affects only
  // the one built next.
  c.seed = 99;
  PmtWaveform other(c);
  ADCCountVec wa, wb, wo;
  a.fill(50000, wa);
  b.fill(50000, wb);
  other.fill(50000, wo);
  EXPECT_EQ(wa, wb);
  EXPECT_NE(wa, wo);
}

TEST(PmtWaveform, NoiseHasConfiguredMeanAndSpread) {
  struct Case {
    unsigned bits;
    double baseline, sd;
  } const cases[] = {{12, 3600, 2.0}, {12, 3600, 3.0}, {14, 14000, 2.5}};
  for (auto const& k : cases) {
    PmtWaveform::Config c = quiet();
    c.adc_bits = k.bits;
    c.baseline = k.baseline;
    c.noise_sd = k.sd;
    ADCCountVec w;
    PmtWaveform(c).fill(200000, w);
    double const mean = std::accumulate(w.begin(), w.end(), 0.0) / w.size();
    double var = 0;
    for (adc_type v : w) var += (v - mean) * (v - mean);
    // Rounding to whole counts adds 1/12 to the variance.
    double const sd = std::sqrt(var / w.size() - 1.0 / 12.0);
    // With 200000 samples the mean spreads by at most 3 / sqrt(200000), about 0.007 counts, so
    // 0.05 leaves ample room.
    EXPECT_NEAR(mean, k.baseline, 0.05) << k.bits << " bits";
    EXPECT_NEAR(sd, k.sd, 0.03 * k.sd) << k.bits << " bits";
  }
}

TEST(PmtWaveform, SamplesAreClampedToTheAdcRange) {
  struct Case {
    unsigned bits;
    double baseline;
    adc_type top;
  } const cases[] = {{12, 4093, 4095}, {14, 16381, 16383}};
  for (auto const& k : cases) {
    PmtWaveform::Config c = quiet();
    c.adc_bits = k.bits;
    c.baseline = k.baseline;
    // The baseline lies 2 counts under the top, so noise of this size runs into the upper limit
    // often.
    c.noise_sd = 5.0;
    // Large pulses deeper than the baseline run into 0.
    c.large_pulse_rate = 0.01;
    // Equal limits fix the height, 4093 + 1000 = 5093 counts in the 12-bit case.
    c.large_pulse_min = c.large_pulse_max = k.baseline + 1000;
    ADCCountVec w;
    PmtWaveform(c).fill(100000, w);
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), k.top) << k.bits << " bits";
    EXPECT_EQ(*std::min_element(w.begin(), w.end()), 0) << k.bits << " bits";
  }
}

TEST(PmtWaveform, SinglePhotoelectronPulseAtGivenTime) {
  PmtWaveform::Config c = quiet();
  c.noise_sd = 0.0;
  c.spe_amplitude_sd = 0.0;
  c.samples = 300;
  ADCCountVec w;
  PmtWaveform(c).next({100.0}, w);
  ASSERT_EQ(w.size(), 300u);
  // The pulse peaks one shape constant after its start, 15 counts deep.
  EXPECT_EQ(w[101], 3600 - 15);
  std::size_t first = w.size(), last = 0;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (w[i] != 3600) {
      first = std::min(first, i);
      last = i;
      EXPECT_LT(w[i], 3600);
    }
  // At sample 100 the shape is still 0, so the first change is at 101. The depth is about 0.61
  // counts at 106, which rounds to one count, and 0.26 at 107, which rounds away: six samples
  // change.
  EXPECT_EQ(first, 101u);
  EXPECT_GE(last - first + 1, 4u);
  EXPECT_LE(last - first + 1, 7u);
  // Pulses cut by either end of the window are kept in part.
  PmtWaveform(c).next({-1.5, 298.0}, w);
  // Sample 0 lies 1.5 constants after the start at -1.5, where the pulse is still about 13.6
  // counts deep. The pulse from 298 has its peak on the last sample.
  EXPECT_LT(w[0], 3600);
  EXPECT_EQ(w[299], 3600 - 15);
}

// Expected counts are dark_rate * samples + trigger_pe_mean; the last case gives 0.005 * 1000 + 2
// = 7. The tolerance also has to absorb rounding and pulses cut at the end of the window.
TEST(PmtWaveform, PhotoelectronCountsFollowTheConfiguredRates) {
  struct Case {
    double dark_rate, trigger_pe_mean, expected_pe;
  } const cases[] = {{0.0, 4.0, 4.0}, {0.01, 0.0, 10.0}, {0.005, 2.0, 7.0}};
  for (auto const& k : cases) {
    PmtWaveform::Config c = quiet();
    c.noise_sd = 0.0;
    c.spe_amplitude_sd = 0.0;
    c.samples = 1000;
    c.dark_rate = k.dark_rate;
    c.trigger_pe_mean = k.trigger_pe_mean;
    PmtWaveform gen(c);
    ADCCountVec w;
    double area = 0;
    int const waveforms = 3000;
    for (int i = 0; i < waveforms; ++i) {
      gen.next(w);
      area += deficit(w, c.baseline);
    }
    EXPECT_NEAR(area / spe_area / waveforms, k.expected_pe, 0.03 * k.expected_pe)
        << "dark " << k.dark_rate << " trigger " << k.trigger_pe_mean;
  }
}

TEST(PmtWaveform, TriggerPulsesStartAtTheTriggerSample) {
  PmtWaveform::Config c = quiet();
  c.noise_sd = 0.0;
  c.trigger_pe_mean = 20.0;
  c.trigger_jitter = 0.0;
  c.trigger_sample = 400.0;
  ADCCountVec w;
  PmtWaveform(c).next(w);
  // Sample 400 is included because the shape is 0 at its start.
  for (std::size_t i = 0; i <= 400; ++i) ASSERT_EQ(w[i], 3600) << i;
  // Each photoelectron takes about 15 counts here, so seven of the 20 expected on average are
  // enough.
  EXPECT_LT(w[401], 3600 - 100);
}

TEST(PmtWaveform, DefaultConfigShowsOccasionalLargePulses) {
  PmtWaveform gen{PmtWaveform::Config{}};
  ADCCountVec w;
  int large = 0, small_only = 0;
  for (int i = 0; i < 200; ++i) {
    gen.next(w);
    // The limit is 500 counts under the baseline, far deeper than a few photoelectrons of 15
    // counts reach. At 0.1024 large pulses per waveform, about 20 are expected in 200.
    adc_type const low = *std::min_element(w.begin(), w.end());
    (low < 3100 ? large : small_only)++;
  }
  EXPECT_GT(large, 5);
  EXPECT_GT(small_only, large);
}

TEST(PmtWaveform, FillConcatenatesWaveformsAndCutsTheLast) {
  PmtWaveform::Config c;
  c.samples = 1000;
  ADCCountVec all, first;
  PmtWaveform(c).fill(2500, all);
  // A fresh generator with the same seed must reproduce the first 1000 samples of the filled run.
  PmtWaveform(c).next(first);
  ASSERT_EQ(all.size(), 2500u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));

  c.samples = 0;
  PmtWaveform empty(c);
  // A waveform length of 0 is an error only when samples are asked for.
  empty.fill(0, all);
  EXPECT_TRUE(all.empty());
  EXPECT_THROW(empty.fill(1, all), cet::exception);
}

TEST(PmtWaveform, RejectsBadConfigurationAndPulseTimes) {
  std::function<void(PmtWaveform::Config&)> const bad[] = {
      [](auto& c) { c.adc_bits = 0; },
      [](auto& c) { c.adc_bits = 17; },
      [](auto& c) { c.baseline = 4096; },  // above the 12-bit range
      [](auto& c) { c.baseline = -1; },
      [](auto& c) { c.noise_sd = -0.5; },
      [](auto& c) { c.noise_sd = NAN; },
      [](auto& c) { c.pulse_tau = 0; },
      [](auto& c) { c.dark_rate = -1e-3; },
      [](auto& c) { c.trigger_sample = INFINITY; },
      [](auto& c) { c.large_pulse_max = c.large_pulse_min - 1; },
  };
  // Each entry spoils one field of a fresh default configuration, so a missing throw points to a
  // single check.
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    PmtWaveform::Config c;
    bad[i](c);
    EXPECT_THROW(PmtWaveform{c}, cet::exception) << "case " << i;
  }
  PmtWaveform gen{PmtWaveform::Config{}};
  ADCCountVec w;
  // The valid first time shows that the whole list is checked, not just its first entry.
  EXPECT_THROW(gen.next({10.0, NAN}, w), cet::exception);
}

}  // namespace
}  // namespace tarn
