// PolarNormal: standard normal values by the Marsaglia polar method, from any
// source of uniform numbers in [0, 1]. Values come in pairs: the first call
// of a pair returns y * f, the next returns the kept x * f without drawing.
// Header only, so that programs linking no library can use it.
#ifndef tarndaq_Simulation_PolarNormal_hh
#define tarndaq_Simulation_PolarNormal_hh

#include <cmath>

namespace tarn {

class PolarNormal {
 public:
  // The next standard normal value; uniform() is called only when no value
  // of the last pair is left.
  template <class Uniform>
  double next(Uniform&& uniform) {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    double x, y, s;
    do {
      x = 2.0 * uniform() - 1.0;
      y = 2.0 * uniform() - 1.0;
      s = x * x + y * y;
    } while (s > 1.0 || s == 0.0);
    double const f = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = x * f;
    has_spare_ = true;
    return y * f;
  }

 private:
  bool has_spare_ = false;
  double spare_ = 0.0;
};

}  // namespace tarn

#endif
