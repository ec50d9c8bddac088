// RandomDraws: uniform, Gaussian and Poisson numbers from one seeded
// std::mt19937_64. The engine's output is fixed by the C++ standard and the
// draws below are our own arithmetic, so a seed gives the same numbers with
// every standard library. Not thread-safe; one object per generator.
#ifndef tarndaq_Simulation_RandomDraws_hh
#define tarndaq_Simulation_RandomDraws_hh

#include <cmath>
#include <cstdint>
#include <random>

namespace tarn {

class RandomDraws {
 public:
  explicit RandomDraws(uint64_t seed) : engine_(seed) {}

  // A number in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  // A number in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

  // A standard normal number (Marsaglia polar method; the second value of
  // each pair is kept for the next call).
  double gauss() {
    if (have_spare_) {
      have_spare_ = false;
      return spare_;
    }
    double x, y, s;
    do {
      x = 2.0 * uniform() - 1.0;
      y = 2.0 * uniform() - 1.0;
      s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    double const f = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = x * f;
    have_spare_ = true;
    return y * f;
  }

  // A Poisson number of the given mean (mean <= 0 gives 0). Exact
  // multiplication method up to a mean of 30, rounded normal approximation
  // above, where it is good to well under a percent.
  uint64_t poisson(double mean) {
    if (!(mean > 0.0)) return 0;
    if (mean > 30.0) {
      double const v = std::floor(mean + std::sqrt(mean) * gauss() + 0.5);
      return v > 0.0 ? static_cast<uint64_t>(v) : 0;
    }
    double const limit = std::exp(-mean);
    uint64_t k = 0;
    double p = uniform();
    while (p > limit) {
      ++k;
      p *= uniform();
    }
    return k;
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0.0;
  bool have_spare_ = false;
};

}  // namespace tarn

#endif
