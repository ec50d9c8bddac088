// SequenceTrigger: the simulated trigger of one sequence ID as a pure function
// of (seed, run, sequence ID) and the settings, so that board-reader processes
// that simulate different boards of the same detector agree on every trigger
// without talking to each other, and any fragment can be made again alone.
//
// The detector simulation's TriggerSequence is a running process (each
// trigger time follows the previous one by an exponential gap, and the V1495
// counts the dead time of the run so far). The per-sequence-ID equivalent:
//   - trigger type: the first draw of a TriggerSequence seeded for this
//     sequence ID, i.e. the configured mix;
//   - trigger time: one trigger in each slot of 1 / trigger_rate_hz, at a
//     uniform place within its slot, plus one 20 ns tick per sequence ID:
//     ticks(s) = floor((s - 1 + u_s) * gap) + s. Times are strictly
//     increasing and average the configured rate; gaps spread from 0 to twice
//     the mean gap (triangular) instead of exponentially;
//   - dead time: every trigger before s inhibited readout_latency_us, as the
//     detector simulation counts it, so the V1495 inhibit and live times are
//     functions of s too.
// Thread-safe (no state after construction).
#ifndef tarndaq_Generators_SequenceTrigger_hh
#define tarndaq_Generators_SequenceTrigger_hh

#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include <cstdint>

namespace tarn {

struct SequenceTriggerInfo {
  uint64_t key = 0;  // seed of every draw of this trigger (eventKey)
  V1495Fragment::trigger_types type = V1495Fragment::random;
  uint64_t ticks = 0;  // trigger time since the run start, 20 ns ticks
};

// Streams of the per-trigger seed (splitSeed(key, stream)).
namespace trigger_stream {
constexpr uint64_t type = 0;
constexpr uint64_t time = 1;
constexpr uint64_t tdc = 2;
constexpr uint64_t first_channel = 16;  // + global channel
}  // namespace trigger_stream

// The seed of every draw of the trigger of sequence ID seq in run `run`.
uint64_t eventKey(uint64_t seed, uint32_t run, uint64_t seq);

// A uniform number in [0, 1) from draw `k` of a key (a counter-based draw:
// no engine to seed, the same number whatever was drawn before).
double keyedUniform(uint64_t key, uint64_t k);

class SequenceTrigger {
 public:
  // cfg: a validated configuration (mix, rate, seed, readout latency).
  explicit SequenceTrigger(DetectorSimConfig const& cfg);

  // The trigger of sequence ID seq (at least 1) in run `run`.
  SequenceTriggerInfo at(uint32_t run, uint64_t seq) const;

  // Bit t set for every trigger type t of non-zero weight.
  uint32_t enabledMask() const { return mask_; }

  // The dead time of one trigger, 20 ns ticks.
  uint64_t latencyTicks() const { return latency_ticks_; }

 private:
  DetectorSimConfig::TriggerMix mix_;
  double rate_hz_;
  uint64_t seed_;
  double gap_ticks_;
  uint64_t latency_ticks_;
  uint32_t mask_;
};

}  // namespace tarn

#endif
