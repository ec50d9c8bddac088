/*
 * Tests how simulation settings are read from FHiCL text and which ones are refused. Each test
 * passes a short configuration string through detectorSimConfig(), so that reading and validation
 * are exercised together. Accepted settings are compared member by member, while refused ones are
 * told apart by whether the range checks or the parameter lookup threw.
 */
#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

TEST(DetectorSimConfig, ReadsKeysAndKeepsDefaultsForTheRest) {
  // An empty set also shows that the defaults themselves pass validation.
  DetectorSimConfig const d = detectorSimConfig(fhicl::ParameterSet::make(""));
  EXPECT_EQ(d.boards, 5u);
  EXPECT_EQ(d.post_trigger, 80u);
  EXPECT_EQ(d.expectedAdcValues(), 8u * 2500u);
  EXPECT_EQ(d.triggerSample(), 500u);

  DetectorSimConfig const c = detectorSimConfig(fhicl::ParameterSet::make(
      "run: 12 subRun: 3 firstEvent: 100 numberEvents: 7 seed: 99 boards: 2 v1724_boards: 1 "
      "channel_mask: 0x0F record_length: 1000 post_trigger: 60 trigger_rate_hz: 10.5 "
      "laser_mean_pe: 0.5 noise_sd: 1.5 corrupt_every: 4 corruption: \"adc_count\" "
      "trigger_mix: { tpc: 2 pulser: 1 }"));
  EXPECT_EQ(c.run, 12u);
  EXPECT_EQ(c.subRun, 3u);
  EXPECT_EQ(c.firstEvent, 100u);
  EXPECT_EQ(c.numberEvents, 7);
  EXPECT_EQ(c.seed, 99u);
  EXPECT_EQ(c.boards, 2u);
  EXPECT_EQ(c.v1724_boards, 1u);
  // Mask 0x0F enables four channels; the trigger sample below is (100 - 60) * 1000 / 100 = 400.
  EXPECT_EQ(c.expectedAdcValues(), 4u * 1000u);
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
}

TEST(DetectorSimConfig, RejectsValuesOutOfRangeNamingTheKey) {
  struct Case {
    char const* text;
    char const* key;  // expected in the message
  };
  // Most rows break one limit, but some depend on more than the key they show. 30 + 3 boards
  // exceed 32 only as a sum. 4000000000 samples is an even length and fails on the event size
  // instead. { laser: 0 } leaves every weight at 0, and laser -1 with tpc 2 has a positive sum, so
  // only the check of the single weight catches it. The last row relies on the default corruption,
  // event_counter, which needs a V1720 board.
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
      {"pulse_tau: 0", "\"pulse_tau\""},
      {"tpc_pulse_tau: 1e6", "\"tpc_pulse_tau\""},
      {"tpc_channel_fraction: 1.5", "\"tpc_channel_fraction\""},
      {"light_delay_samples: -2e9", "\"light_delay_samples\""},
      {"firstEvent: 4294967295", "\"firstEvent\""},
      {"corruption: \"everything\"", "\"corruption\""},
      {"boards: 0 v1724_boards: 1 corrupt_every: 2", "\"corruption\""},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.text);
    try {
      detectorSimConfig(fhicl::ParameterSet::make(k.text));
      ADD_FAILURE() << "accepted";
    } catch (cet::exception const& e) {
      // The category shows that the simulation's own checks refused the value. The quotes in the
      // key matter below: "boards" with its quotes does not match a message about "v1724_boards".
      EXPECT_EQ(e.category(), "DetectorSimConfig");
      EXPECT_NE(std::string(e.what()).find(k.key), std::string::npos) << e.what();
    }
  }
}

// These values cannot be converted to the member's type, so the exception comes from the parameter
// set before validate() is reached.
TEST(DetectorSimConfig, WrongTypesFailInTheLookup) {
  EXPECT_THROW(detectorSimConfig(fhicl::ParameterSet::make("boards: -1")), fhicl::exception);
  EXPECT_THROW(detectorSimConfig(fhicl::ParameterSet::make("seed: \"abc\"")), fhicl::exception);
  EXPECT_THROW(detectorSimConfig(fhicl::ParameterSet::make("trigger_mix: 3")), fhicl::exception);
}

}  // namespace
}  // namespace tarn
