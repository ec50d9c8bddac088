// The trigger-pattern lookup of the V1495 overlay.
#include "tarndaq/DAQ/V1495Fragment.hh"

namespace tarn {

bool V1495Fragment::channel_in_trigger(int channel) const {
  if (channel < 0 || channel >= 40) return false;
  return ((trigger_pattern() >> channel) & 1u) != 0;
}

}  // namespace tarn
