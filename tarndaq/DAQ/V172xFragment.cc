// The channel-block members of the digitizer overlay.
#include "tarndaq/DAQ/V172xFragment.hh"

namespace tarn {

unsigned V172xFragment::enabled_channels() const {
  unsigned mask = channel_mask();
  unsigned n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

bool V172xFragment::channel_present(int ch) const {
  if (ch < 0 || ch > 7) return false;
  return ((channel_mask() >> ch) & 1u) != 0;
}

adc_type const* V172xFragment::chDataBegin(int ch) const {
  if (ch < 0) ch = 0;
  if (ch > 8) ch = 8;
  // The blocks of the enabled channels below ch come first.
  unsigned below = channel_mask() & ((1u << ch) - 1u);
  unsigned blocks = 0;
  for (; below != 0; below &= below - 1) ++blocks;
  return dataBegin() + blocks * adc_values_for_channel();
}

}  // namespace tarn
