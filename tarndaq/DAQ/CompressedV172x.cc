// Building the compressed product from fragments, and rebuilding a fragment's
// header and metadata from it.
#include "tarndaq/DAQ/CompressedV172x.hh"

#include "cetlib/exception.h"

#include <cstring>

namespace tarn {

namespace {

constexpr std::size_t header_bytes = sizeof(V172xFragment::Header);
// Rounds up to whole fragment words: with 8-byte words the 16-byte header takes (16 + 7) / 8 = 2.
constexpr std::size_t header_words64 = (header_bytes + sizeof(artdaq::Fragment::RawDataType) - 1) /
                                       sizeof(artdaq::Fragment::RawDataType);

}  // namespace

// All five vectors get one entry per fragment up front, so index i means the same fragment in
// each. Code bits and bit counts stay empty and 0 here; callers fill them in through fragment()
// and setFragmentBitCount().
CompressedV172x::CompressedV172x(std::vector<artdaq::Fragment> const& frags)
    : v172x_headers_(frags.size()),
      v172x_metadata_list_(frags.size()),
      metadata_present_list_(frags.size(), false),
      compressed_fragments_(frags.size()),
      counts_(frags.size(), 0) {
  for (std::size_t i = 0; i < frags.size(); ++i) {
    artdaq::Fragment const& f = frags[i];
    std::size_t const payload_bytes = f.dataSize() * sizeof(artdaq::Fragment::RawDataType);
    // Checked before the copy, which would otherwise read past the end of a short payload.
    if (payload_bytes < header_bytes)
      throw cet::exception("BadFragment")
          << "fragment " << i << " (sequence ID " << f.sequenceID() << ", fragment ID "
          << f.fragmentID() << ") has a payload of " << payload_bytes << " bytes, shorter than the "
          << header_bytes << "-byte digitizer header";
    std::memcpy(v172x_headers_[i].hp, f.dataBegin(), header_bytes);
    // A fragment without metadata keeps its zeroed record and false flag, which holds its place in
    // the lists.
    if (!f.hasMetadata()) continue;
    // Longer metadata is accepted, but only the leading record is copied.
    if (f.sizeBytesMetadata() < sizeof(V172xFragment::metadata))
      throw cet::exception("BadFragment")
          << "fragment " << i << " (sequence ID " << f.sequenceID() << ", fragment ID "
          << f.fragmentID() << ") has " << f.sizeBytesMetadata()
          << " bytes of metadata, fewer than the " << sizeof(V172xFragment::metadata)
          << "-byte digitizer metadata record";
    std::memcpy(v172x_metadata_list_[i].hp, f.metadata<V172xFragment::metadata>(),
                sizeof(V172xFragment::metadata));
    metadata_present_list_[i] = true;
  }
}

artdaq::Fragment CompressedV172x::headerOnlyFrag(std::size_t i) const {
  // HeaderProxy is aligned to 8 bytes, which lets the copied header be read as 64-bit words.
  auto const* header =
      reinterpret_cast<artdaq::Fragment::RawDataType const*>(&v172x_headers_.at(i));
  artdaq::Fragment frag =
      artdaq::Fragment::dataFrag(artdaq::Fragment::InvalidSequenceID,
                                 artdaq::Fragment::InvalidFragmentID, header, header_words64);
  // The IDs are not stored separately: the fragment is created with invalid ones, then the overlay
  // reads the real ones from the header just placed in it.
  V172xFragment const overlay(frag);
  frag.setSequenceID(overlay.event_counter());
  frag.setFragmentID(overlay.board_id());
  if (metadata_present_list_.at(i)) {
    V172xFragment::metadata md;
    std::memcpy(&md, v172x_metadata_list_.at(i).hp, sizeof md);
    frag.setMetadata(md);
  }
  return frag;
}

}  // namespace tarn
