// splitSeed: derives independent seeds for the several random engines of one
// simulation from its one configured seed (the SplitMix64 finaliser over the
// seed and a stream number), so that nearby seeds and streams give unrelated
// engine states.
#ifndef tarndaq_Simulation_SeedSplit_hh
#define tarndaq_Simulation_SeedSplit_hh

#include <cstdint>

namespace tarn {

// The seed of engine `stream` of a simulation seeded with `seed`.
inline uint64_t splitSeed(uint64_t seed, uint64_t stream) {
  uint64_t z = seed + (stream + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace tarn

#endif
