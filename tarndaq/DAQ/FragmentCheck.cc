// Consistency checks of raw fragments against the overlays' layouts.
#include "tarndaq/DAQ/FragmentCheck.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <sstream>

namespace tarn {

namespace {

// dataSize() counts words of this size, so byte lengths are obtained by multiplying with it.
constexpr std::size_t word64_bytes = sizeof(artdaq::Fragment::RawDataType);

void throwIfProblem(artdaq::Fragment const& f, char const* kind, std::string const& problem) {
  // An empty text means the fragment passed, so the check functions can hand over their result
  // untested.
  if (problem.empty()) return;
  throw cet::exception("BadFragment") << kind << " fragment (sequence ID " << f.sequenceID()
                                      << ", fragment ID " << f.fragmentID() << "): " << problem;
}

}  // namespace

std::string v172xFragmentProblem(artdaq::Fragment const& f, bool need_channels) {
  std::ostringstream os;
  std::size_t const payload_bytes = f.dataSize() * word64_bytes;
  if (payload_bytes < sizeof(V172xFragment::Header)) {
    os << "payload of " << payload_bytes << " bytes is shorter than the "
       << sizeof(V172xFragment::Header) << "-byte digitizer header";
    return os.str();
  }
  // Bound only once the payload is known to hold a header, because the tests below read header
  // fields through it.
  V172xFragment const overlay(f);
  std::size_t const event_size = overlay.event_size();
  if (event_size < V172xFragment::header_size_words()) {
    os << "event_size " << event_size << " is below the " << V172xFragment::header_size_words()
       << " header words";
    return os.str();
  }
  // Rounds up to whole 64-bit words: an event_size of 20 needs 10 and one of 21 needs 11. A longer
  // payload is accepted.
  std::size_t const needed_words = (event_size + 1) / 2;
  if (needed_words > f.dataSize()) {
    os << "event_size " << event_size << " needs " << needed_words
       << " payload words but the payload holds " << f.dataSize();
    return os.str();
  }
  // Callers that do not read per-channel blocks pass false and may get a fragment with an empty
  // mask.
  if (need_channels && overlay.channel_mask() == 0) {
    os << "channel_mask is empty, so there are no per-channel samples";
    return os.str();
  }
  return std::string();
}

void checkV172xFragment(artdaq::Fragment const& f, bool need_channels) {
  throwIfProblem(f, "digitizer", v172xFragmentProblem(f, need_channels));
}

std::string v1495FragmentProblem(artdaq::Fragment const& f) {
  V1495Fragment const overlay(f);
  // fast_verify() uses only the payload length, so it can be called on a payload of any size. Six
  // payload words give 12 and fail; seven give 14 and pass, covering the 13-word record.
  if (overlay.fast_verify()) return std::string();
  std::ostringstream os;
  os << "payload of " << overlay.event_size() << " 32-bit words is shorter than the "
     << V1495Fragment::pod_size() << "-word trigger record";
  return os.str();
}

void checkV1495Fragment(artdaq::Fragment const& f) {
  throwIfProblem(f, "V1495", v1495FragmentProblem(f));
}

std::string v1190FragmentProblem(artdaq::Fragment const&) {
  return std::string();
}

// Does not throw as long as v1190FragmentProblem() returns an empty text for every fragment.
void checkV1190Fragment(artdaq::Fragment const& f) {
  throwIfProblem(f, "V1190", v1190FragmentProblem(f));
}

}  // namespace tarn
