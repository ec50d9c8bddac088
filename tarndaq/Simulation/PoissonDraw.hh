// A Poisson number drawn from a generator's uniform and normal numbers, shared
// by the simulation's generators so that each draws it the same way.
#ifndef tarndaq_Simulation_PoissonDraw_hh
#define tarndaq_Simulation_PoissonDraw_hh

#include <cmath>
#include <cstdint>

namespace tarn {

// A Poisson number of the given mean (mean <= 0 gives 0), from uniform()
// numbers in [0, 1) and gauss() standard normal ones: the exact
// multiplication method up to a mean of 30, the rounded normal approximation
// above, where it is good to well under a percent.
template <class Uniform, class Gauss>
uint64_t poissonDraw(double mean, Uniform&& uniform, Gauss&& gauss) {
  if (!(mean > 0.0)) return 0;
  if (mean > 30.0) {
    double const v = std::floor(mean + std::sqrt(mean) * gauss() + 0.5);
    return v > 0.0 ? static_cast<uint64_t>(v) : 0;
  }
  double const limit = std::exp(-mean);
  uint64_t k = 0;
  for (double p = uniform(); p > limit; p *= uniform()) ++k;
  return k;
}

}  // namespace tarn

#endif
