/*
 * Draws a trigger's hits from random numbers seeded by its key alone, so a fragment does not
 * depend on which ones were made before it.
 */
#include "tarndaq/Generators/SimTdc.hh"

#include "tarndaq/Simulation/RandomDraws.hh"
#include "tarndaq/Simulation/SeedSplit.hh"
#include "tarndaq/Simulation/SimFragments.hh"

#include <algorithm>
#include <vector>

namespace tarn {

namespace {
constexpr uint64_t max_tdc_hits = 4000;
}

SimTdc::SimTdc(SimSettings const& s) : SimGenerator(s, v1190_fragment_id) {}

artdaq::Fragment SimTdc::make(std::uint32_t, SequenceTriggerInfo const& t, uint32_t event) const {
  RandomDraws rand(splitSeed(t.key, trigger_stream::tdc));
  // Capped before the vector is sized, which bounds the fragment.
  uint64_t const n = std::min(rand.poisson(settings().sim.tdc_mean_hits), max_tdc_hits);
  std::vector<TdcHit> hits(n);
  for (TdcHit& h : hits) {
    // Channel before time: swapping the draws would change every seed's hits.
    h.channel = static_cast<uint8_t>(rand.uniform() * 128.0);
    h.time = static_cast<uint32_t>(rand.uniform() * 524288.0);
  }
  artdaq::Fragment f = makeV1190Fragment(event, hits);
  f.setTimestamp(t.ticks);
  return f;
}

}  // namespace tarn
