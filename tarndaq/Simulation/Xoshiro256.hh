// Xoshiro256: the xoshiro256+ generator (Blackman and Vigna), seeded from one
// 64-bit number through SplitMix64, with the few draws the noise source needs.
// Seeding costs four multiplications, so a generator per channel record is
// cheap; the output is fixed by this arithmetic alone, so a seed gives the
// same numbers on every build. The lowest bits of xoshiro256+ are its weakest:
// callers take bits from the top. Not thread-safe; one object per record.
#ifndef tarndaq_Simulation_Xoshiro256_hh
#define tarndaq_Simulation_Xoshiro256_hh

#include "tarndaq/Simulation/PoissonDraw.hh"
#include "tarndaq/Simulation/PolarNormal.hh"

#include <cmath>
#include <cstdint>

namespace tarn {

class Xoshiro256 {
 public:
  explicit Xoshiro256(uint64_t seed) {
    for (uint64_t& word : s_) word = splitMix(seed);
  }

  // The next 64 random bits.
  uint64_t operator()() {
    uint64_t const result = s_[0] + s_[3];
    uint64_t const t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = (s_[3] << 45) | (s_[3] >> 19);
    return result;
  }

  // A number in [0, 1) from the top 53 bits.
  double uniform() { return static_cast<double>((*this)() >> 11) * 0x1.0p-53; }

  // A standard normal number (Marsaglia polar method).
  double gauss() {
    return polar_.next([this] { return uniform(); });
  }

  // A Poisson number of the given mean (<= 0 gives 0): the multiplication
  // method up to a mean of 30, a rounded normal approximation above.
  uint64_t poisson(double mean) {
    return poissonDraw(
        mean, [this] { return uniform(); }, [this] { return gauss(); });
  }

 private:
  static uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  uint64_t s_[4];
  PolarNormal polar_;
};

}  // namespace tarn

#endif
