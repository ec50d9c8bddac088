// Where the monitors find an event's digitizer fragments: the readout's own
// product ("daq", board type) or, when that is absent or invalid, the
// decompression producer's ("unhuff" + board type, board type).
#pragma once

#include "art/Framework/Principal/Event.h"
#include "artdaq-core/Data/Fragment.hh"

#include <string>
#include <vector>

namespace tarn {

// The digitizer fragments of instance `board` in e, from label "daq" or else
// "unhuff" + board; null when neither product is there. The pointer lives as
// long as the event.
inline std::vector<artdaq::Fragment> const* digitizerFragments(art::Event const& e,
                                                               std::string const& board) {
  art::Handle<std::vector<artdaq::Fragment>> h;
  if (e.getByLabel("daq", board, h) && h.isValid()) return h.product();
  if (e.getByLabel("unhuff" + board, board, h) && h.isValid()) return h.product();
  return nullptr;
}

}  // namespace tarn
