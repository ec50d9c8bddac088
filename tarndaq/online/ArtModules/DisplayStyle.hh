// DisplayStyle: what makes the monitors' canvases readable on the live page:
// axis titles with units, text large enough for the small pads of divided
// canvases, and a channel label in the corner of a channel's pad. Shared by
// the monitors; callers pass live axes and own the labels they get.
#ifndef tarndaq_online_ArtModules_DisplayStyle_hh
#define tarndaq_online_ArtModules_DisplayStyle_hh

#include "TAxis.h"
#include "TLegend.h"

#include <cstdio>
#include <memory>

namespace tarn {
namespace display {

// Sets the titles of the x and y axes. In a small pad (one of a 4 x 5 grid)
// labels and titles are given about twice the usual share of the pad height,
// so that they stay legible.
inline void axisTitles(TAxis* x, TAxis* y, char const* xtitle, char const* ytitle,
                       bool smallPad = false) {
  for (TAxis* axis : {x, y}) {
    if (axis == nullptr) continue;
    axis->SetTitle(axis == x ? xtitle : ytitle);
    if (smallPad) {
      axis->SetLabelSize(0.07f);
      axis->SetTitleSize(0.07f);
    }
  }
}

// A label "Ch <lg>" for the upper left corner of channel lg's pad; the text
// fits its box, whatever the pad's size.
inline std::unique_ptr<TLegend> channelLabel(int lg) {
  char text[16];
  std::snprintf(text, sizeof text, "Ch %d", lg);
  return std::make_unique<TLegend>(0.11, 0.74, 0.34, 0.895, text);
}

}  // namespace display
}  // namespace tarn

#endif
