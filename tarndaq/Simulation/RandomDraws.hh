// RandomDraws: uniform, Gaussian and Poisson numbers from one seeded
// std::mt19937_64. The engine's output is fixed by the C++ standard and the
// draws below are our own arithmetic, so a seed gives the same numbers with
// every standard library. Not thread-safe; one object per generator.
#ifndef tarndaq_Simulation_RandomDraws_hh
#define tarndaq_Simulation_RandomDraws_hh

#include "tarndaq/Simulation/PoissonDraw.hh"
#include "tarndaq/Simulation/PolarNormal.hh"

#include <cmath>
#include <cstdint>
#include <random>

namespace tarn {

class RandomDraws {
 public:
  explicit RandomDraws(uint64_t seed) : engine_(seed) {}

  // The engine's next 64 bits (seeds of per-record generators).
  uint64_t bits() { return engine_(); }

  // A number in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  // A number in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

  // A standard normal number (Marsaglia polar method; the second value of
  // each pair is kept for the next call).
  double gauss() {
    return polar_.next([this] { return uniform(); });
  }

  // A Poisson number of the given mean (mean <= 0 gives 0). Exact
  // multiplication method up to a mean of 30, rounded normal approximation
  // above, where it is good to well under a percent.
  uint64_t poisson(double mean) {
    return poissonDraw(
        mean, [this] { return uniform(); }, [this] { return gauss(); });
  }

 private:
  std::mt19937_64 engine_;
  PolarNormal polar_;
};

}  // namespace tarn

#endif
