// The coding modes of compressed products.
#include "tarndaq/ArtModules/CodingMode.hh"

#include "cetlib/exception.h"
#include "tarndaq/Compression/Predictor.hh"

namespace tarn {

namespace {

constexpr std::size_t word_bytes = sizeof(artdaq::Fragment::RawDataType);
constexpr std::size_t header_words = sizeof(V172xFragment::Header) / word_bytes;
constexpr std::size_t predictor_symbol_bits = 16;

}  // namespace

unsigned codingOrder(CompressedV172x const& product, std::string const& what) {
  int const bias = product.getBias();
  if (bias <= 0) return 0;
  if (bias == 1) return 1;
  if (bias > static_cast<int>(max_predictor_order))
    throw cet::exception("UnknownCodingMode")
        << what << " names coding mode " << bias << " (bias " << bias << ", symbol width "
        << product.getAdcBits() << "), which this build does not know (0 values, 1 "
        << "differences, 2 and 3 predictors of that order): nothing decoded";
  if (product.getAdcBits() != predictor_symbol_bits)
    throw cet::exception("UnknownCodingMode")
        << what << " names predictor order " << bias << " (bias " << bias
        << ") with a symbol width of " << product.getAdcBits()
        << " bits; predictor residuals are 16-bit symbols: nothing decoded";
  return static_cast<unsigned>(bias);
}

int codingBias(unsigned order) {
  predictorName(order);  // refuses an order above max_predictor_order
  return static_cast<int>(order);
}

std::size_t predictorRecordLength(V172xFragment const& frag) {
  return frag.adc_values_for_channel();
}

void fragmentResiduals(V172xFragment const& frag, unsigned order, ADCCountVec& out) {
  out.resize(frag.total_adc_values());
  toRecordResiduals(frag.dataBegin(), frag.dataEnd(), out.data(), order,
                    predictorRecordLength(frag));
}

void restoreSamples(artdaq::Fragment& f, unsigned order) {
  V172xFragment const overlay(f);
  if (f.dataSize() < header_words || overlay.event_size() < V172xFragment::header_size_words())
    throw cet::exception("BadCompressedProduct")
        << "rebuilt fragment of " << f.dataSize() << " payload words has no valid header";
  std::size_t const samples = overlay.total_adc_values();
  if (f.dataSize() * word_bytes < header_words * word_bytes + samples * sizeof(adc_type))
    throw cet::exception("BadCompressedProduct")
        << "rebuilt fragment of board " << unsigned(overlay.board_id()) << ", event counter "
        << overlay.event_counter() << " holds " << f.dataSize() << " payload words, too few for "
        << samples << " samples";
  adc_type* const first = reinterpret_cast<adc_type*>(f.dataBegin() + header_words);
  fromRecordResiduals(first, first + samples, order, predictorRecordLength(overlay));
}

}  // namespace tarn
