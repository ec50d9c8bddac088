// Consistency checks that a module runs on a fragment from outside before
// laying an overlay on it: they make sure the overlay's pointers stay inside
// the fragment. The overlays themselves trust what they are given.
//
// The *Problem forms return a text saying what is wrong (empty when the
// fragment is usable); the check* forms throw cet::exception "BadFragment"
// with that text, prefixed by the fragment's sequence ID and fragment ID.
#ifndef tarndaq_DAQ_FragmentCheck_hh
#define tarndaq_DAQ_FragmentCheck_hh

#include "artdaq-core/Data/Fragment.hh"

#include <string>

namespace tarn {

// What makes f unusable as a V1720/V1724 digitizer fragment, or "": a payload
// shorter than the 16-byte header, an event_size below the 4 header words, an
// event_size beyond the payload (which must hold ceil(event_size / 2) 64-bit
// words), or, when need_channels is set (the caller reads per-channel blocks),
// an empty channel_mask.
std::string v172xFragmentProblem(artdaq::Fragment const& f, bool need_channels);
// Throws cet::exception "BadFragment" when v172xFragmentProblem reports a problem.
void checkV172xFragment(artdaq::Fragment const& f, bool need_channels);

// What makes f unusable as a V1495 trigger fragment, or "": a payload shorter
// than the 13-word trigger record.
std::string v1495FragmentProblem(artdaq::Fragment const& f);
// Throws cet::exception "BadFragment" when v1495FragmentProblem reports a problem.
void checkV1495Fragment(artdaq::Fragment const& f);

// What makes f unusable as a V1190 TDC fragment, or "". Any payload is a whole
// number of 32-bit TDC words, so there is nothing to report; kept so that every
// board kind is checked the same way.
std::string v1190FragmentProblem(artdaq::Fragment const& f);
// Throws cet::exception "BadFragment" when v1190FragmentProblem reports a problem.
void checkV1190Fragment(artdaq::Fragment const& f);

}  // namespace tarn

#endif
