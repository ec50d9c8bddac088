/*
 * Converts fragments to and from the raw words that are sent. Both decodeFragment() overloads pass
 * through checkSize() and then rebuild(), so a buffer is held to the same rules whether it arrives
 * as words or as bytes. Errors from the fragment class are rethrown as TransportFormat, leaving
 * callers one category to handle.
 */
#include "tarndaq/Transport/FragmentWire.hh"

#include "cetlib/exception.h"

#include <cstring>
#include <utility>

namespace tarn {
namespace transport {
namespace {

// Bits of the first header word that the fragment layout leaves unused:
// 0-7 and 32-63 (8-15 hold the type, 16-31 the metadata size).
constexpr std::uint64_t kReservedHeaderBits = 0xFFFFFFFF000000FFull;

// 12 bytes are refused as one and a half words; 0 passes here and is left to rebuild().
void checkSize(std::size_t bytes) {
  if (bytes > kMaxFragmentBytes)
    throw cet::exception("TransportFormat")
        << "fragment buffer of " << bytes << " bytes is larger than " << kMaxFragmentBytes;
  if (bytes % sizeof(std::uint64_t) != 0)
    throw cet::exception("TransportFormat")
        << "fragment buffer of " << bytes << " bytes is not a whole number of 64-bit words";
}

artdaq::Fragment rebuild(std::vector<std::uint64_t> words) {
  std::size_t const n = words.size();
  // The test for n keeps an empty buffer from being indexed. A first word of 0x30200 passes the
  // mask, 0x30201 does not.
  if (n != 0 && (words[0] & kReservedHeaderBits) != 0)
    throw cet::exception("TransportFormat")
        << "fragment of " << n << " words has reserved header bits set (first word 0x" << std::hex
        << words[0] << ")";
  try {
    // words is given away here, which is why its size was saved in n for the message below.
    return artdaq::Fragment::fromRawWords(std::move(words));
  } catch (cet::exception const& e) {
    throw cet::exception("TransportFormat")
        << "received buffer of " << n << " words is not a fragment: " << e.explain_self();
  }
}

}  // namespace

std::vector<std::uint64_t> encodeFragment(artdaq::Fragment const& f) {
  std::size_t const bytes = f.size() * sizeof(std::uint64_t);
  if (bytes > kMaxFragmentBytes)
    throw cet::exception("TransportFormat")
        << f << " is " << bytes << " bytes, larger than " << kMaxFragmentBytes;
  return f.rawWords();
}

artdaq::Fragment decodeFragment(std::vector<std::uint64_t> words, std::size_t bytes) {
  // Without this check the resize below could grow the buffer and pass off added zeros as received
  // data.
  if (bytes > words.size() * sizeof(std::uint64_t))
    throw cet::exception("TransportFormat")
        << "fragment of " << bytes << " bytes announced in a buffer of " << words.size()
        << " words";
  checkSize(bytes);
  words.resize(bytes / sizeof(std::uint64_t));
  return rebuild(std::move(words));
}

artdaq::Fragment decodeFragment(unsigned char const* data, std::size_t bytes) {
  checkSize(bytes);
  std::vector<std::uint64_t> words(bytes / sizeof(std::uint64_t));
  // Copying into 64-bit storage removes any alignment demand on data; with no bytes, data is not
  // touched.
  if (bytes != 0) std::memcpy(words.data(), data, bytes);
  return rebuild(std::move(words));
}

}  // namespace transport
}  // namespace tarn
