// Fuzz target: the fragment wire decoder, as an event builder runs it on
// every buffer a board reader sends. The input is the received bytes; they
// are decoded both as bytes and as the receive buffer of 64-bit words.
// Holds: only "TransportFormat" escapes; both forms agree; a decoded
// fragment's words are the input, and its metadata and payload lie inside
// them.
#include "fuzz/FuzzSupport.hh"

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Transport/FragmentWire.hh"

#include <cstring>
#include <optional>
#include <vector>

using namespace tarn;

namespace {

std::optional<artdaq::Fragment> decodeBytes(std::uint8_t const* data, std::size_t size) {
  try {
    return transport::decodeFragment(data, size);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"TransportFormat"});
    return std::nullopt;
  }
}

std::optional<artdaq::Fragment> decodeWords(std::uint8_t const* data, std::size_t size) {
  fuzz::Input in(data, size);
  try {
    return transport::decodeFragment(in.restAsWords(), size);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"TransportFormat"});
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::optional<artdaq::Fragment> const a = decodeBytes(data, size);
  std::optional<artdaq::Fragment> const b = decodeWords(data, size);
  fuzz::require(a.has_value() == b.has_value(), "the byte and word forms disagree");
  if (!a) return 0;
  fuzz::require(*a == *b, "the byte and word forms decode to different fragments");
  std::vector<std::uint64_t> const& w = a->rawWords();
  fuzz::require(w.size() * 8 == size && std::memcmp(w.data(), data, size) == 0,
                "a decoded fragment's words are not the input");
  fuzz::require(
      a->size() == artdaq::Fragment::num_words_header + a->sizeBytesMetadata() / 8 + a->dataSize(),
      "metadata and payload do not add up to the fragment");
  fuzz::require(a->dataBegin() >= w.data() && a->dataEnd() == w.data() + w.size(),
                "the payload lies outside the fragment");
  std::vector<std::uint64_t> const again = transport::encodeFragment(*a);
  fuzz::require(again == w, "a decoded fragment encodes to other words");
  return 0;
}
