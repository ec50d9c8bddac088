// Configuration errors of makeFragmentGenerator: each bad table is refused
// with a cet::exception "Configuration" whose message names the key and the
// value (playback errors that need a data file: Playback_test.cc).
#include "GeneratorTestSetup_test.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One refused table: `what` labels the case in the test output, and each text in `named` is
// searched for separately in the exception's message.
struct BadTable {
  char const* what;
  std::string table;
  std::vector<std::string> named;  // texts the message must hold
};

// Defined ahead of badTables, which copies it while being initialized; within one source file that
// order is guaranteed.
std::string const sim = tarntest::smallDetector;  // 2 V1720 boards, 1 V1724

// Board IDs count the V1720 boards first: with two of them, 0 and 1 are V1720 and 2 is the V1724,
// so ID 2 is refused for a SimV1720 and ID 1 for a SimV1724. Settings written after `sim` take
// effect over the same keys inside it, as the last definition wins in FHiCL. The playback cases on
// x.art expect the bad key in the message, not the file, so those settings have to be checked
// before the file is opened.
std::vector<BadTable> const badTables = {
    {"no generator type", sim, {"generator_type"}},
    {"unknown generator type", "generator_type: SimV1721", {"generator_type", "SimV1721"}},
    {"digitizer without board", "generator_type: SimV1720 " + sim, {"board_id"}},
    {"V1720 board beyond the boards",
     "generator_type: SimV1720 board_id: 2 " + sim,
     {"board_id", "2", "boards: 2"}},
    {"V1724 board in the V1720 range",
     "generator_type: SimV1724 board_id: 1 " + sim,
     {"board_id", "1"}},
    {"board ID of the trigger module",
     "generator_type: SimV1495 board_id: 0 " + sim,
     {"board_id", "0", "does not apply"}},
    {"odd record length",
     "generator_type: SimV1720 board_id: 0 " + sim + " record_length: 201",
     {"record_length", "201"}},
    {"misspelt key",
     "generator_type: SimV1720 board_id: 0 recordLength: 10 " + sim,
     {"recordLength", "10"}},
    {"run number of the source", "generator_type: SimV1190 run: 3 " + sim, {"run", "3"}},
    {"value of the wrong type",
     "generator_type: SimV1720 board_id: 0 " + sim + " seed: \"abc\"",
     {"seed", "abc"}},
    {"empty pulse pool",
     "generator_type: SimV1495 " + sim + " pulse_pool_size: 0",
     {"pulse_pool_size", "0"}},
    {"unknown trigger type",
     "generator_type: SimV1495 trigger_mix: { laser: 1 muon: 1 }",
     {"trigger_mix", "muon"}},
    {"unknown corruption",
     "generator_type: SimV1495 corruption: everything",
     {"corruption", "everything"}},
    {"playback without file", "generator_type: Playback fragment_id: 1", {"fileName"}},
    {"playback without fragment ID",
     "generator_type: Playback fileName: \"x.art\"",
     {"fragment_id"}},
    {"playback of a missing file",
     "generator_type: Playback fileName: \"/nonexistent/run1.art\" fragment_id: 0",
     {"fileName", "/nonexistent/run1.art"}},
    {"playback of an unknown kind",
     "generator_type: Playback fileName: \"x.art\" fragment_id: 0 instance: V9999",
     {"instance", "V9999"}},
    {"playback fragment ID beyond 16 bits",
     "generator_type: Playback fileName: \"x.art\" fragment_id: 70000",
     {"fragment_id", "70000"}},
    {"playback policy",
     "generator_type: Playback fileName: \"x.art\" fragment_id: 0 on_missing: ignore",
     {"on_missing", "ignore"}},
    {"playback with a simulation key",
     "generator_type: Playback fileName: \"x.art\" fragment_id: 0 seed: 3",
     {"seed", "3"}},
};

// Each case is independent: the checks are non-fatal, so one run reports every table that fails
// and every text missing from its message.
TEST(GeneratorConfig, RefusesBadTablesNamingKeyAndValue) {
  for (BadTable const& c : badTables) {
    SCOPED_TRACE(c.what);
    try {
      // The result is dropped because this call has to throw; reaching the next line means the bad
      // table was accepted.
      tarn::makeFragmentGenerator(fhicl::ParameterSet::make(c.table));
      ADD_FAILURE() << "accepted: " << c.table;
    } catch (cet::exception const& e) {
      // makeFragmentGenerator wraps errors of lower layers, so the mistyped seed must arrive in
      // this category too.
      EXPECT_EQ(e.category(), "Configuration") << e.what();
      for (std::string const& text : c.named)
        EXPECT_NE(e.explain_self().find(text), std::string::npos)
            << "\"" << text << "\" not in: " << e.explain_self();
    }
  }
}

// Gives one table with all the keys to each simulated board kind, so a kind must also accept keys
// it has no use for itself, such as the pulse shape keys for the V1190. A key that one kind
// refuses makes the factory throw and fails the test.
TEST(GeneratorConfig, AcceptsTheDetectorSimulationKeys) {
  // Every key the simulation source takes that applies to a board reader.
  std::string const all =
      "seed: 3 boards: 1 v1724_boards: 1 channel_mask: 0x0F record_length: 100 post_trigger: 50 "
      "sample_rate_MHz: 100 trigger_mix: { laser: 1 pulser: 1 } trigger_rate_hz: 10 "
      "start_time: 1400000000 readout_latency_us: 10 baseline: 3000 noise_sd: 1 "
      "spe_amplitude: 20 spe_amplitude_sd: 1 pulse_tau: 2 dark_rate: 0.001 laser_mean_pe: 3 "
      "laser_jitter: 1 light_delay_samples: 10 tpc_channel_fraction: 0.2 "
      "tpc_pulse_amplitude: 500 tpc_pulse_amplitude_sd: 50 tpc_pulse_tau: 4 tdc_mean_hits: 2 "
      "noise_pool_samples: 1000 corrupt_every: 0 corruption: adc_count numberEvents: 10 "
      "pulse_pool_size: 16";
  // With boards: 1 and v1724_boards: 1 the V1720 is board 0 and the V1724 board 1. The trigger and
  // TDC modules get no board_id, which is refused for the V1495.
  for (char const* t :
       {"generator_type: SimV1720 board_id: 0 ", "generator_type: SimV1724 board_id: 1 ",
        "generator_type: SimV1495 ", "generator_type: SimV1190 "}) {
    SCOPED_TRACE(t);
    auto g = tarn::makeFragmentGenerator(fhicl::ParameterSet::make(t + all));
    // Needed before next(), which otherwise throws "Generator". As numberEvents is 10, the first
    // call must still give a fragment.
    g->startRun(1);
    EXPECT_TRUE(g->next());
  }
}

}  // namespace
