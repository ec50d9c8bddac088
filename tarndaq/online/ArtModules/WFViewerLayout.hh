// WFViewerLayout: the pure arithmetic of the waveform viewer, kept apart from
// the module so that it can be checked on its own: where a global channel is
// drawn, the time axis of a board's samples, and the built-in normal-channel
// flags. Callers pass global channels 0 to 39 (board id x 8 + channel).
#ifndef tarndaq_online_ArtModules_WFViewerLayout_hh
#define tarndaq_online_ArtModules_WFViewerLayout_hh

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {
namespace wfviewer {

// Global channels shown: 0 to 39, 20 per channel canvas.
constexpr int kShownChannels = 40;
constexpr int kChannelsPerCanvas = 20;
// Nanoseconds per sample on the time axis.
constexpr double kNsPerSample = 4.0;

// The pad (1 to 20) of global channel lg on its channel canvas (lg / 20). The
// canvas is divided 4 columns x 5 rows and the pads are numbered row by row,
// so channels fill it column by column: the first five of each half go down
// the first column.
inline int padNumber(int lg) {
  int const lgCanvas = lg % kChannelsPerCanvas + 1;
  return ((lgCanvas - 1) % 5) * 4 + (4 * lgCanvas - 1) / 20 + 1;
}

// The time axis of n samples in ns, the trigger at 0. Without metadata it
// starts at 0; with it, at floor(post_trigger x n / 100) - n samples, the
// trigger lying post_trigger percent of the window before its end.
inline std::vector<double> timeAxis(std::size_t n, bool hasMetadata, uint16_t postTrigger) {
  long long const first =
      hasMetadata ? static_cast<long long>(postTrigger) * static_cast<long long>(n) / 100 -
                        static_cast<long long>(n)
                  : 0;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<double>(first + static_cast<long long>(i)) * kNsPerSample;
  return x;
}

// The built-in flag of global channel lg: every channel is normal except 38
// and 39.
inline bool defaultNormal(int lg) {
  return lg != 38 && lg != 39;
}

// Extends flags to the 40 shown channels with the built-in flags; entries
// already there are kept.
inline void completeNormals(std::vector<bool>& flags) {
  for (int lg = static_cast<int>(flags.size()); lg < kShownChannels; ++lg)
    flags.push_back(defaultNormal(lg));
}

}  // namespace wfviewer
}  // namespace tarn

#endif
