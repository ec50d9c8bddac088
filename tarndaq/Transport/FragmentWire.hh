// FragmentWire: the form in which a fragment travels from a board reader to
// an event builder. A fragment is sent as its raw 64-bit words
// (artdaq::Fragment::rawWords(): header, metadata, payload) in host byte
// order; every rank of the job runs on the same kind of machine.
//
// The receiving side treats each buffer as hostile: its size must be a whole
// number of words and at most kMaxFragmentBytes, the header's reserved bits
// must be zero and the metadata it announces must fit. The payload itself is
// checked by the fragment checks of the DAQ folder.
#ifndef tarndaq_Transport_FragmentWire_hh
#define tarndaq_Transport_FragmentWire_hh

#include "artdaq-core/Data/Fragment.hh"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {
namespace transport {

// The largest fragment that is sent or accepted, in bytes.
constexpr std::size_t kMaxFragmentBytes = std::size_t{64} << 20;

// The words to send for f (a copy of f.rawWords()). Throws cet::exception
// "TransportFormat" when f is larger than kMaxFragmentBytes.
std::vector<std::uint64_t> encodeFragment(artdaq::Fragment const& f);

// The fragment in the first `bytes` bytes of `words` (a receive buffer; its
// storage is taken over, not copied). Throws cet::exception
// "TransportFormat", saying what is wrong, when `bytes` is more than the
// buffer holds, is not a multiple of 8, is more than kMaxFragmentBytes, or
// the words do not form a fragment (shorter than the header, reserved header
// bits set, more metadata announced than there are words).
artdaq::Fragment decodeFragment(std::vector<std::uint64_t> words, std::size_t bytes);

// The same for the bytes [data, data + bytes), which need no alignment
// (they are copied). Throws as above.
artdaq::Fragment decodeFragment(unsigned char const* data, std::size_t bytes);

}  // namespace transport
}  // namespace tarn

#endif
