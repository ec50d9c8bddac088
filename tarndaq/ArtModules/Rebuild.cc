// Rebuilding fragments from compressed entries.
#include "tarndaq/ArtModules/Rebuild.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/V172xFragment.hh"

namespace tarn {

namespace {

constexpr std::size_t word_bytes = sizeof(artdaq::Fragment::RawDataType);
// The four 32-bit header words take 16 bytes, which is 2 payload words of 8 bytes.
constexpr std::size_t header_words = sizeof(V172xFragment::Header) / word_bytes;

// The first sample of a rebuilt fragment: 16 bytes after the payload start.
adc_type* firstSample(artdaq::Fragment& f) {
  return reinterpret_cast<adc_type*>(f.dataBegin() + header_words);
}

}  // namespace

artdaq::Fragment rebuildShell(CompressedV172x const& product, std::size_t i) {
  std::size_t const words = product.fragment(i).size();
  reg_type const bits = product.fragmentBitCount(i);
  // The limit is inclusive: one 64-bit word may carry 64 code bits, while 65 are refused.
  if (bits > words * reg_size_bits)
    throw cet::exception("BadCompressedProduct")
        << "compressed entry " << i << " claims " << bits << " code bits but holds only " << words
        << " words (" << words * reg_size_bits << " bits)";
  artdaq::Fragment f = product.headerOnlyFrag(i);
  V172xFragment const overlay(f);
  // Has to come before total_adc_values(), which counts the samples behind the 4 header words:
  // event_size 1003 gives 999 * 2 = 1998 samples, and a size below 4 leaves no valid count.
  if (overlay.event_size() < V172xFragment::header_size_words())
    throw cet::exception("BadCompressedProduct")
        << "compressed entry " << i << " (board " << unsigned(overlay.board_id())
        << ", event counter " << overlay.event_counter() << ") has a copied header with event_size "
        << overlay.event_size() << ", below the " << V172xFragment::header_size_words()
        << " header words";
  std::size_t const samples = overlay.total_adc_values();
  // Rounds up to whole words: 1998 samples are 3996 bytes, 499.5 words, so 500 are added to the 2
  // of the header.
  std::size_t const sample_words = (samples * sizeof(adc_type) + word_bytes - 1) / word_bytes;
  f.resize(header_words + sample_words);
  return f;
}

std::vector<artdaq::Fragment> rebuildFragments(CompressedV172x const& product,
                                               EntryDecoder const& decode) {
  std::vector<artdaq::Fragment> out;
  out.reserve(product.size());
  for (std::size_t i = 0; i < product.size(); ++i) {
    artdaq::Fragment f = rebuildShell(product, i);
    // The end of the announced samples, not of the payload: with an odd number of sample words the
    // padding after them stays outside the decoder's range. It is taken after the shell has its
    // final size.
    adc_type const* const end = V172xFragment(f).dataEnd();
    decode(product.fragmentBitCount(i), product.fragment(i), firstSample(f), end);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace tarn
