/*
 * Derives each trigger from a key made of seed, run and sequence ID, with separate streams for
 * type and time, so calls may come in any order and give the same result.
 */
#include "tarndaq/Generators/SequenceTrigger.hh"

#include "tarndaq/Simulation/SeedSplit.hh"
#include "tarndaq/Simulation/TriggerSequence.hh"

#include <cmath>

namespace tarn {

namespace {
constexpr double ticks_per_second = 5e7;  // 20 ns ticks
constexpr double ticks_per_us = 50.0;
// Domain of the per-trigger seeds, apart from the pool seeds of the boards.
constexpr uint64_t event_domain = 0xE7E47;
}  // namespace

uint64_t eventKey(uint64_t seed, uint32_t run, uint64_t seq) {
  return splitSeed(splitSeed(splitSeed(seed, event_domain), run), seq);
}

// The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53 and
// never 1.
double keyedUniform(uint64_t key, uint64_t k) {
  return static_cast<double>(splitSeed(key, k) >> 11) * 0x1.0p-53;
}

SequenceTrigger::SequenceTrigger(DetectorSimConfig const& cfg)
    : mix_(cfg.trigger_mix),
      rate_hz_(cfg.trigger_rate_hz),
      seed_(cfg.seed),
      gap_ticks_(ticks_per_second / cfg.trigger_rate_hz),
      latency_ticks_(static_cast<uint64_t>(std::llround(cfg.readout_latency_us * ticks_per_us))),
      mask_(TriggerSequence(cfg.trigger_mix, cfg.trigger_rate_hz, 0).enabledMask()) {}

SequenceTriggerInfo SequenceTrigger::at(uint32_t run, uint64_t seq) const {
  SequenceTriggerInfo t;
  t.key = eventKey(seed_, run, seq);
  t.type = TriggerSequence(mix_, rate_hz_, splitSeed(t.key, trigger_stream::type)).next().type;
  double const u = keyedUniform(t.key, trigger_stream::time);
  // seq must be at least 1, as the unsigned subtraction would wrap at 0.
  double const slot = static_cast<double>(seq - 1) + u;
  // At 100 Hz the gap is 500000 ticks, so seq 3 with u = 0.5 gives 1250000 + 3. Adding seq keeps
  // times strictly increasing even when two floors are equal.
  t.ticks = static_cast<uint64_t>(std::floor(slot * gap_ticks_)) + seq;
  return t;
}

}  // namespace tarn
