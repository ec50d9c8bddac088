// TriggerSequence: the triggers of a simulated run, one per event: a trigger
// type drawn from the configured mix and a trigger time, the times forming a
// Poisson process of the configured rate (exponential gaps, at least one
// 20 ns tick apart). Deterministic for a seed; not thread-safe.
#ifndef tarndaq_Simulation_TriggerSequence_hh
#define tarndaq_Simulation_TriggerSequence_hh

#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/RandomDraws.hh"

#include <array>
#include <cstdint>

namespace tarn {

struct SimTrigger {
  V1495Fragment::trigger_types type = V1495Fragment::random;
  uint64_t ticks = 0;  // time since the start of the run, 20 ns ticks
};

class TriggerSequence {
 public:
  // mix must have weights >= 0, not all 0; rate_hz > 0 (as validated by
  // DetectorSimConfig).
  TriggerSequence(DetectorSimConfig::TriggerMix const& mix, double rate_hz, uint64_t seed);

  // The next trigger, later than the previous one.
  SimTrigger next();

  // Bit t set for every trigger type t of non-zero weight.
  uint32_t enabledMask() const { return mask_; }

 private:
  RandomDraws rand_;
  std::array<V1495Fragment::trigger_types, 5> types_;
  std::array<double, 5> cumulative_;  // running sums of the weights
  double mean_gap_ticks_;
  uint64_t now_ = 0;
  uint32_t mask_ = 0;
};

}  // namespace tarn

#endif
