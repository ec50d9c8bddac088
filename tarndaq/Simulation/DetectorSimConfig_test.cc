/*
 * Tests the path from FHiCL text to a checked DetectorSimConfig and the values derived from it.
 * The first test covers defaults, overrides and the noise scaling, the second feeds one bad
 * setting or combination at a time and looks for the key in the message, and the third covers
 * values that fail during conversion, before the range checks. Each case parses its own text, so
 * the cases share no state.
 */
#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// The empty text yields the pure defaults, kept in d as the reference for the later checks on
// pooledNoise() and aliasing.
TEST(DetectorSimConfig, ReadsKeysAndKeepsDefaultsForTheRest) {
  DetectorSimConfig const d = detectorSimConfig(fhicl::ParameterSet::make(""));
  EXPECT_EQ(d.boards, 5u);
  EXPECT_EQ(d.post_trigger, 80u);
  EXPECT_EQ(d.expectedAdcValues(), 8u * 2500u);
  EXPECT_EQ(d.triggerSample(), 500u);

  // The values differ from the defaults, so a key that is not read shows up as a mismatch in the
  // checks below.
  DetectorSimConfig const c = detectorSimConfig(fhicl::ParameterSet::make(
      "run: 12 subRun: 3 firstEvent: 100 numberEvents: 7 seed: 99 boards: 2 v1724_boards: 1 "
      "channel_mask: 0x0F record_length: 1000 post_trigger: 60 trigger_rate_hz: 10.5 "
      "laser_mean_pe: 0.5 noise_sd: 1.5 corrupt_every: 4 corruption: \"adc_count\" "
      "trigger_mix: { tpc: 2 pulser: 1 } noise_model: pool walk_sd: 2 walk_tau_samples: 300 "
      "pickup_MHz: [1.5] pickup_amplitude: [0.7] preamp_tau_samples: 5000 "
      "preamp_rise_samples: 8 preamp_rate: 1e-4 preamp_amplitude: -300 "
      "preamp_amplitude_sd: 20 noise_smoothing: 0.25"));
  EXPECT_EQ(c.run, 12u);
  EXPECT_EQ(c.subRun, 3u);
  EXPECT_EQ(c.firstEvent, 100u);
  EXPECT_EQ(c.numberEvents, 7);
  EXPECT_EQ(c.seed, 99u);
  EXPECT_EQ(c.boards, 2u);
  EXPECT_EQ(c.v1724_boards, 1u);
  // Mask 0x0F enables 4 channels of 1000 samples each.
  EXPECT_EQ(c.expectedAdcValues(), 4u * 1000u);
  // (100 - 60) * 1000 / 100 = 400.
  EXPECT_EQ(c.triggerSample(), 400u);
  EXPECT_DOUBLE_EQ(c.trigger_rate_hz, 10.5);
  EXPECT_DOUBLE_EQ(c.laser_mean_pe, 0.5);
  EXPECT_DOUBLE_EQ(c.noise_sd, 1.5);
  EXPECT_EQ(c.corrupt_every, 4u);
  EXPECT_EQ(c.corruption, "adc_count");
  // A given mix replaces the default one: types it leaves out weigh 0.
  EXPECT_EQ(c.trigger_mix.laser, 0.0);
  EXPECT_EQ(c.trigger_mix.random, 0.0);
  EXPECT_EQ(c.trigger_mix.tpc, 2.0);
  EXPECT_EQ(c.trigger_mix.pulser, 1.0);
  EXPECT_EQ(c.trigger_mix.external, 0.0);
  EXPECT_TRUE(c.pooledNoise());
  EXPECT_FALSE(d.pooledNoise());
  // The noise in counts of each model: V1724 levels are 4 times V1720 ones,
  // pickup frequencies in cycles per sample (250 MHz sampling).
  NoiseSource::Config const n = c.noiseConfig(14);
  // 14 bits give a scale of 4. The checks below tell scaled levels from values copied as they are,
  // such as smoothing and the time constants.
  EXPECT_EQ(n.adc_bits, 14u);
  EXPECT_DOUBLE_EQ(n.baseline, 4 * 3600.0);
  EXPECT_DOUBLE_EQ(n.white_sd, 4 * 1.5);
  EXPECT_DOUBLE_EQ(n.smoothing, 0.25);
  EXPECT_DOUBLE_EQ(n.walk_sd, 4 * 2.0);
  EXPECT_DOUBLE_EQ(n.walk_tau, 300.0);
  ASSERT_EQ(n.pickup.size(), 1u);
  EXPECT_DOUBLE_EQ(n.pickup[0].cycles_per_sample, 1.5 / 250.0);
  EXPECT_DOUBLE_EQ(n.pickup[0].amplitude, 4 * 0.7);
  EXPECT_DOUBLE_EQ(n.preamp_tau, 5000.0);
  EXPECT_DOUBLE_EQ(n.preamp_rise, 8.0);
  EXPECT_DOUBLE_EQ(n.preamp_rate, 1e-4);
  // -300 * 4: the sign of a downward step survives the scaling.
  EXPECT_DOUBLE_EQ(n.preamp_amplitude, -1200.0);
  EXPECT_DOUBLE_EQ(n.preamp_amplitude_sd, 80.0);
  // A line above half the sampling rate shows at its alias.
  DetectorSimConfig a = d;
  // Set directly on a copy, so no validation runs; both lists are replaced together to keep their
  // lengths equal.
  a.pickup_MHz = {240.0};
  a.pickup_amplitude = {1.0};
  // 240 / 250 = 0.96 folds to 0.04. The subtraction from 1 rounds, hence a tolerance and not an
  // exact comparison.
  EXPECT_NEAR(a.noiseConfig(12).pickup[0].cycles_per_sample, 10.0 / 250.0, 1e-12);
}

// The expected keys include their quotation marks, so "trigger_mix" does not match a message about
// "trigger_mix.laser", and the sum check is told apart from the check of a single weight.
TEST(DetectorSimConfig, RejectsValuesOutOfRangeNamingTheKey) {
  struct Case {
    char const* text;
    char const* key;  // expected in the message
  };
  // Some cases sit right at a limit: 33 boards, mask 256, post_trigger 101, 17 pickup lines, a
  // rise time equal to tau. Others depend on defaults or on two keys: { laser: 0 } fails only
  // because a given table sets the missing types to 0, and the last case uses the default
  // "event_counter", which needs a V1720 board once corrupt_every is above 0.
  Case const cases[] = {
      {"boards: 33", "\"boards\""},
      {"boards: 30 v1724_boards: 3", "\"v1724_boards\""},
      {"channel_mask: 0", "\"channel_mask\""},
      {"channel_mask: 256", "\"channel_mask\""},
      {"record_length: 1001", "\"record_length\""},
      {"record_length: 0", "\"record_length\""},
      {"record_length: 4000000000", "\"record_length\""},
      {"post_trigger: 101", "\"post_trigger\""},
      {"trigger_mix: { laser: 0 }", "\"trigger_mix\""},
      {"trigger_mix: { laser: -1 tpc: 2 }", "\"trigger_mix.laser\""},
      {"trigger_mix: { lazer: 1 }", "\"lazer\""},
      {"trigger_rate_hz: 0", "\"trigger_rate_hz\""},
      {"baseline: 5000", "\"baseline\""},
      {"noise_sd: -1", "\"noise_sd\""},
      {"noise_model: \"pink\"", "\"noise_model\""},
      {"walk_sd: -0.5", "\"walk_sd\""},
      {"noise_smoothing: 1.5", "\"noise_smoothing\""},
      {"walk_tau_samples: 0.5", "\"walk_tau_samples\""},
      {"pickup_MHz: [1, 2] pickup_amplitude: [1]", "\"pickup_amplitude\""},
      {"pickup_MHz: [0] pickup_amplitude: [1]", "\"pickup_MHz\""},
      {"pickup_MHz: [1] pickup_amplitude: [-1]", "\"pickup_amplitude\""},
      {"pickup_MHz: [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1] "
       "pickup_amplitude: [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]",
       "\"pickup_MHz\""},
      {"preamp_tau_samples: 0.5", "\"preamp_tau_samples\""},
      {"preamp_tau_samples: 100 preamp_rise_samples: 100", "\"preamp_rise_samples\""},
      {"preamp_tau_samples: 1000 preamp_rate: 0.2", "\"preamp_rate\""},
      {"preamp_tau_samples: 1000 preamp_amplitude: 5000", "\"preamp_amplitude\""},
      {"pulse_tau: 0", "\"pulse_tau\""},
      {"tpc_pulse_tau: 1e6", "\"tpc_pulse_tau\""},
      {"tpc_channel_fraction: 1.5", "\"tpc_channel_fraction\""},
      {"light_delay_samples: -2e9", "\"light_delay_samples\""},
      {"firstEvent: 4294967295", "\"firstEvent\""},
      {"corruption: \"everything\"", "\"corruption\""},
      {"boards: 0 v1724_boards: 1 corrupt_every: 2", "\"corruption\""},
  };
  for (Case const& k : cases) {
    // Adds the case's text to any failure reported in this pass of the loop.
    SCOPED_TRACE(k.text);
    try {
      detectorSimConfig(fhicl::ParameterSet::make(k.text));
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (cet::exception const& e) {
      // The category shows that the range checks refused the value, and not some other source of a
      // cet::exception.
      EXPECT_EQ(e.category(), "DetectorSimConfig");
      EXPECT_NE(std::string(e.what()).find(k.key), std::string::npos) << e.what();
    }
  }
}

// These values never reach validate(): -1 does not convert to unsigned, "abc" is no number, and 3
// is not a table, so the lookup itself throws and the type is fhicl::exception.
TEST(DetectorSimConfig, WrongTypesFailInTheLookup) {
  EXPECT_THROW(detectorSimConfig(fhicl::ParameterSet::make("boards: -1")), fhicl::exception);
  EXPECT_THROW(detectorSimConfig(fhicl::ParameterSet::make("seed: \"abc\"")), fhicl::exception);
  EXPECT_THROW(detectorSimConfig(fhicl::ParameterSet::make("trigger_mix: 3")), fhicl::exception);
}

}  // namespace
}  // namespace tarn
