// Fuzz target: a CompressedV172x product restored from bytes as a data file
// holds them (its persistence dictionary), then rebuilt into fragments as the
// table decompressor (decodeProduct with a TableDecoder of each table of
// FixedTable.hh, the prefix code and the frequency table: the coding mode of
// the bias, refused when unknown) and the exponential-code decompressor
// (decodePod, the product's own ADC width) both do.
// Holds: only "DictionaryReadError" escapes the restore, and a restored
// product writes back to exactly the input bytes; only
// "BadCompressedProduct", "DecodeError" (and "UnknownCodingMode" for a bias
// that names no mode, or a predictor field that does not fit the bias, and
// "CodeTableMismatch" exactly when the table is not of the kind the mode
// needs: frequencies for bias 5, a prefix code otherwise) escape the
// rebuilding; every
// rebuilt fragment carries its entry's header, and samples never go past it.
// Products whose headers announce more than max_samples samples in all are
// restored but not rebuilt: the rebuilding would allocate them (up to 1 GiB
// per entry, which the 28-bit event size allows), and that is not what the
// target looks for.
#include "fuzz/FixedTable.hh"
#include "fuzz/FuzzSupport.hh"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "tarndaq/ArtModules/CodingMode.hh"
#include "tarndaq/ArtModules/Rebuild.hh"
#include "tarndaq/ArtModules/RecordedTables.hh"
#include "tarndaq/Compression/ExpDecode.hh"
#include "tarndaq/Compression/TableDecoder.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"

#include <algorithm>
#include <cstring>

using namespace tarn;

namespace {

constexpr std::size_t max_samples = std::size_t{1} << 22;

TableDecoder const& prefixDecoder() {
  static TableDecoder const d(fuzz::fixedCodeTable());
  return d;
}

TableDecoder const& frequencyDecoder() {
  static TableDecoder const d(ansRows(fuzz::fixedAnsFrequencies()));
  return d;
}

std::size_t announcedSamples(CompressedV172x const& p) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    artdaq::Fragment const f = p.headerOnlyFrag(i);
    V172xFragment const overlay(f);
    if (overlay.event_size() >= V172xFragment::header_size_words())
      total += overlay.total_adc_values();
  }
  return total;
}

// Every entry came back as a fragment with its header and metadata.
void checkRebuilt(CompressedV172x const& p, std::vector<artdaq::Fragment> const& frags) {
  fuzz::require(frags.size() == p.size(), "one fragment per entry");
  for (std::size_t i = 0; i < frags.size(); ++i) {
    artdaq::Fragment const shell = p.headerOnlyFrag(i);
    fuzz::require(std::memcmp(frags[i].dataBegin(), shell.dataBegin(), 16) == 0,
                  "a rebuilt fragment lost its header");
    fuzz::require(frags[i].hasMetadata() == shell.hasMetadata(), "metadata lost or gained");
  }
}

// The table decompressor's own decoding with d: its coding mode from the
// bias (refused when unknown), the table's kind checked against it, the
// table decoder and the inverse predictor.
void decodeWith(CompressedV172x const& p, TableDecoder const& d) {
  bool const needs_frequencies = p.getBias() == static_cast<int>(lpc_ans_coding);
  std::vector<artdaq::Fragment> frags;
  try {
    frags = decodeProduct(p, d);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(
        e, {"BadCompressedProduct", "DecodeError", "UnknownCodingMode", "CodeTableMismatch"});
    if (e.category() == "CodeTableMismatch")
      fuzz::require(needs_frequencies != d.frequencies(), "a table of the right kind refused");
    return;
  }
  fuzz::require(needs_frequencies == d.frequencies(), "a table of the wrong kind decoded");
  checkRebuilt(p, frags);
}

void rebuild(CompressedV172x const& p, EntryDecoder const& decode) {
  std::vector<artdaq::Fragment> frags;
  try {
    frags = rebuildFragments(p, decode);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"BadCompressedProduct", "DecodeError"});
    return;
  }
  checkRebuilt(p, frags);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  auto& registry = art::DictionaryRegistry::instance();
  std::unique_ptr<art::EDProduct> restored;
  try {
    restored = registry.read("tarn::CompressedV172x", data, size);
  } catch (cet::exception const& e) {
    fuzz::requireCategory(e, {"DictionaryReadError"});
    return 0;
  }
  auto const* w = dynamic_cast<art::Wrapper<CompressedV172x> const*>(restored.get());
  fuzz::require(w != nullptr, "the dictionary made another type");
  std::vector<unsigned char> const again = registry.write("tarn::CompressedV172x", *restored);
  fuzz::require(again.size() == size && std::equal(again.begin(), again.end(), data),
                "a restored product does not write back to its bytes");

  CompressedV172x const& p = *w->product();
  if (announcedSamples(p) > max_samples) return 0;
  decodeWith(p, prefixDecoder());
  decodeWith(p, frequencyDecoder());
  std::size_t const adc_bits = p.getAdcBits();
  rebuild(p, [adc_bits](reg_type bits, DataVec const& words, adc_type* out, adc_type const* end) {
    decodePod(adc_bits, bits, words.data(), out, end);
  });
  return 0;
}
