/*
 * Draws each trigger from two uniform numbers: one picks the type by searching the running weight
 * sums built in the constructor, the other becomes an exponential gap that advances the clock.
 */
#include "tarndaq/Simulation/TriggerSequence.hh"

#include <cmath>

namespace tarn {

namespace {
constexpr double ticks_per_second = 5e7;
}

TriggerSequence::TriggerSequence(DetectorSimConfig::TriggerMix const& mix, double rate_hz,
                                 uint64_t seed)
    : rand_(seed),
      types_{V1495Fragment::laser, V1495Fragment::random, V1495Fragment::tpc, V1495Fragment::pulser,
             V1495Fragment::external},
      mean_gap_ticks_(ticks_per_second / rate_hz) {
  double const weights[5] = {mix.laser, mix.random, mix.tpc, mix.pulser, mix.external};
  double sum = 0.0;
  for (std::size_t i = 0; i < 5; ++i) {
    sum += weights[i];
    cumulative_[i] = sum;
    if (weights[i] > 0.0) mask_ |= 1u << types_[i];
  }
}

SimTrigger TriggerSequence::next() {
  SimTrigger t;
  // Weights 1, 0, 3, 0, 0 give sums 1, 1, 4, 4, 4, so u = 1 passes over random and picks tpc.
  double const u = rand_.uniform() * cumulative_[4];
  std::size_t i = 0;
  while (i < 4 && !(u < cumulative_[i])) ++i;
  // Types of weight 0 have empty intervals and are never chosen.
  t.type = types_[i];
  double const gap = std::floor(-std::log1p(-rand_.uniform()) * mean_gap_ticks_ + 0.5);
  now_ += gap < 1.0 ? 1 : static_cast<uint64_t>(gap);
  t.ticks = now_;
  return t;
}

}  // namespace tarn
