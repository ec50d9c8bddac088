// next_fftw_size: the transform length the power spectrum monitor pads a
// record to, the smallest pure power of 2, 3, 5 or 7 that is not below the
// record length (within the rounding of the floating-point logarithms it is
// computed with). Header-only so that the monitor and its tests share it.
#ifndef tarndaq_online_ArtModules_FftwSize_hh
#define tarndaq_online_ArtModules_FftwSize_hh

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tarn {

// The transform length for a record of dw samples: for each base b of 2, 3, 5
// and 7 in turn, b^ceil(ln dw / ln b); the base with the smallest excess over
// dw wins, an earlier base keeping ties. A record of less than 2 samples
// (including 0 and negative lengths) gets 1. The excess is kept in 64 bits, so
// any int gives a defined answer (at most 2^31).
inline std::size_t next_fftw_size(int32_t dw) {
  if (dw < 2) return 1;
  static constexpr double kBases[] = {2, 3, 5, 7};
  auto const power = [dw](double b) {
    return std::pow(b, std::ceil(std::log(double(dw)) / std::log(b)));
  };
  double best = kBases[0];
  int64_t best_excess = static_cast<int64_t>(power(best) - dw);
  for (std::size_t i = 1; i < 4; ++i) {
    int64_t const excess = static_cast<int64_t>(power(kBases[i]) - dw);
    if (excess < best_excess) {
      best = kBases[i];
      best_excess = excess;
    }
  }
  return static_cast<std::size_t>(power(best));
}

}  // namespace tarn

#endif
