// Realistic data sets of the compression benchmark: digitizer records as the
// boards give them, with the detector simulation's correlated noise
// (NoiseSource: white noise, a slow baseline walk, pickup lines, optionally
// preamplifier decays) and photomultiplier pulses, in 12-bit and 14-bit
// flavours; and the main job's own simulated events. Deterministic.
#ifndef tarndaq_bench_realistic_sets_hh
#define tarndaq_bench_realistic_sets_hh

#include "tarndaq/DAQ/AdcTypes.hh"

#include <cstddef>
#include <string>
#include <vector>

namespace benchsets {

struct RealisticSet {
  std::string name;
  std::string what;  // one line saying what it holds
  unsigned adc_bits = 12;
  tarn::ADCCountVec samples;
};

// The sets, `samples` samples each (whole records, the last one cut).
std::vector<RealisticSet> realisticSets(std::size_t samples);

}  // namespace benchsets

#endif
