// GaussianNoise draws normally distributed values with a given mean and
// standard deviation from a 32-bit Mersenne Twister with a fixed seed, so the
// same seed always gives the same sequence. Header only: programs that link
// no library (noisegen) use it too.
#ifndef tarndaq_Simulation_GaussianNoise_hh
#define tarndaq_Simulation_GaussianNoise_hh

#include "tarndaq/Simulation/PolarNormal.hh"

#include <cmath>
#include <cstdint>
#include <random>

namespace tarn {

class GaussianNoise {
 public:
  static constexpr uint32_t default_seed = 1234567;

  // A source of values mean + sd * N(0, 1), the generator seeded with seed.
  GaussianNoise(double mean, double sd, uint32_t seed = default_seed)
      : gen_(seed), mean_(mean), sd_(sd) {}

  // The next value: mean + sd * normal().
  double next() { return mean_ + sd_ * normal(); }

  // The next standard normal value, by the Marsaglia polar method: values
  // come in pairs (y * f first, then x * f without drawing).
  double normal() {
    return polar_.next([this] { return uniform(); });
  }

  // A uniform value in [0, 1] from two generator outputs a, b:
  // (a + b * 2^32) / 2^64 in double precision.
  double uniform() {
    double const a = static_cast<double>(gen_());
    double const b = static_cast<double>(gen_());
    return (a + b * 4294967296.0) / 18446744073709551616.0;
  }

 private:
  std::mt19937 gen_;
  double mean_;
  double sd_;
  PolarNormal polar_;
};

}  // namespace tarn

#endif
