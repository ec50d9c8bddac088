// The coding modes of compressed products.
#include "tarndaq/ArtModules/CodingMode.hh"

#include "cetlib/exception.h"
#include "tarndaq/Compression/Predictor.hh"

namespace tarn {

namespace {

constexpr std::size_t word_bytes = sizeof(artdaq::Fragment::RawDataType);
// The header size in payload words, which is also the offset of the first sample in a rebuilt
// fragment.
constexpr std::size_t header_words = sizeof(V172xFragment::Header) / word_bytes;
constexpr std::size_t predictor_symbol_bits = 16;

// productPredictor and predictorForProduct pass shift and coefficients across without a check, so
// a predictor valid in one form must be valid in the other. If one side's bounds change alone, the
// build stops here.
static_assert(CompressedV172x::kMaxPredictorOrder == max_lpc_order, "predictor bounds agree");
static_assert(CompressedV172x::kMaxPredictorShift == max_lpc_shift, "predictor bounds agree");
static_assert(CompressedV172x::kMaxPredictorCoefficient == max_lpc_coefficient,
              "predictor bounds agree");

// Refuses a fitted predictor beside any mode but those of the fitted
// predictor, and those without a valid one.
void checkPredictorField(CompressedV172x const& product, std::string const& what, int bias) {
  // Presence is judged by the coefficients alone: a shift without coefficients counts as no
  // predictor.
  bool const has = !product.predictor().coefficients.empty();
  // The sign is tested first so that a negative bias is never converted to unsigned.
  if (bias < 0 || !usesFittedPredictor(static_cast<unsigned>(bias))) {
    if (has)
      throw cet::exception("UnknownCodingMode")
          << what << " carries predictor coefficients but names coding mode " << bias << " (bias "
          << bias << "), which has none: nothing decoded";
    return;
  }
  // An empty text means the predictor is usable. Missing coefficients get their own message, and
  // lpcProblem judges the rest.
  std::string const problem = has ? lpcProblem(productPredictor(product)) : "no coefficients";
  if (!problem.empty())
    throw cet::exception("UnknownCodingMode")
        << what << " names the fitted predictor (bias " << bias
        << ") but its predictor is unusable (" << problem << "): nothing decoded";
}

}  // namespace

// The checks run from the general to the particular, and their order decides which message a bad
// product gets. The predictor field comes first because the early returns for bias 0 and 1 would
// otherwise let stray coefficients through.
unsigned codingOrder(CompressedV172x const& product, std::string const& what) {
  int const bias = product.getBias();
  checkPredictorField(product, what, bias);
  // Modes 0 and 1 return before the width test, so their symbol width is not checked here.
  if (bias <= 0) return 0;
  if (bias == 1) return 1;
  if (bias > static_cast<int>(lpc_ans_coding))
    throw cet::exception("UnknownCodingMode")
        << what << " names coding mode " << bias << " (bias " << bias << ", symbol width "
        << product.getAdcBits() << "), which this build does not know (0 values, 1 "
        << "differences, 2 and 3 predictors of that order, 4 fitted predictor, 5 fitted "
        << "predictor with a frequency table): nothing decoded";
  // Only bias 2 to 5 gets this far. Bias 3 with width 14 is refused here, while bias 6 has already
  // failed above whatever its width.
  if (product.getAdcBits() != predictor_symbol_bits)
    throw cet::exception("UnknownCodingMode")
        << what << " names predictor order " << bias << " (bias " << bias
        << ") with a symbol width of " << product.getAdcBits()
        << " bits; predictor residuals are 16-bit symbols: nothing decoded";
  return static_cast<unsigned>(bias);
}

bool usesFittedPredictor(unsigned mode) {
  return mode == lpc_coding || mode == lpc_ans_coding;
}

bool usesFrequencyTable(unsigned mode) {
  return mode == lpc_ans_coding;
}

int codingBias(unsigned order) {
  // Called only for its exception; the name is dropped.
  codingName(order);  // refuses a mode above lpc_ans_coding
  return static_cast<int>(order);
}

std::string codingName(unsigned mode) {
  if (mode == lpc_coding) return "lpc";
  if (mode == lpc_ans_coding) return "lpc_ans";
  // Orders 0 to 3 are named by the predictor code, which also refuses everything else, so mode 6
  // throws from there.
  return predictorName(mode);
}

unsigned parseCodingName(std::string const& name) {
  if (name == "lpc") return lpc_coding;
  if (name == "lpc_ans") return lpc_ans_coding;
  // The predictor parser knows nothing of the two fitted modes, so its error is replaced by one
  // that lists all the accepted names.
  try {
    return parsePredictorName(name);
  } catch (cet::exception const&) {
    throw cet::exception("Configuration") << "coding mode '" << name
                                          << "' is none of values, differences (diffs), order2, "
                                             "order3, lpc, lpc_ans";
  }
}

LpcPredictor productPredictor(CompressedV172x const& product) {
  return LpcPredictor{product.predictor().shift, product.predictor().coefficients};
}

CompressedV172x::Predictor predictorForProduct(LpcPredictor const& p) {
  return CompressedV172x::Predictor{p.shift, p.coefficients};
}

std::size_t predictorRecordLength(V172xFragment const& frag) {
  return frag.adc_values_for_channel();
}

void fragmentResiduals(V172xFragment const& frag, unsigned order, ADCCountVec& out) {
  // The residuals are written through a bare pointer, so out must have its full size first; what
  // it held before is overwritten.
  out.resize(frag.total_adc_values());
  toRecordResiduals(frag.dataBegin(), frag.dataEnd(), out.data(), order,
                    predictorRecordLength(frag));
}

void fragmentResiduals(V172xFragment const& frag, LpcPredictor const& p, ADCCountVec& out) {
  out.resize(frag.total_adc_values());
  toLpcRecordResiduals(frag.dataBegin(), frag.dataEnd(), out.data(), p,
                       predictorRecordLength(frag));
}

namespace {

// The samples of the rebuilt fragment f, checked against its payload, given
// to restore(first, last, record_length).
template <class Restore>
void restoreWith(artdaq::Fragment& f, Restore restore) {
  V172xFragment const overlay(f);
  // The payload length is tested first, so event_size() is not read from a payload too short to
  // hold a header.
  if (f.dataSize() < header_words || overlay.event_size() < V172xFragment::header_size_words())
    throw cet::exception("BadCompressedProduct")
        << "rebuilt fragment of " << f.dataSize() << " payload words has no valid header";
  std::size_t const samples = overlay.total_adc_values();
  // Compared in bytes because samples need not fill the last word. With a 16-byte header, 8-byte
  // words and 6 two-byte samples, 28 bytes are needed: 4 words pass, 3 are refused.
  if (f.dataSize() * word_bytes < header_words * word_bytes + samples * sizeof(adc_type))
    throw cet::exception("BadCompressedProduct")
        << "rebuilt fragment of board " << unsigned(overlay.board_id()) << ", event counter "
        << overlay.event_counter() << " holds " << f.dataSize() << " payload words, too few for "
        << samples << " samples";
  // The overlay gives a read-only view, so the writable range is taken from the fragment itself.
  // It starts after the header, which stays untouched while the residuals are overwritten.
  adc_type* const first = reinterpret_cast<adc_type*>(f.dataBegin() + header_words);
  restore(first, first + samples, predictorRecordLength(overlay));
}

}  // namespace

void restoreSamples(artdaq::Fragment& f, unsigned order) {
  restoreWith(f, [order](adc_type* b, adc_type* e, std::size_t len) {
    fromRecordResiduals(b, e, order, len);
  });
}

void restoreSamples(artdaq::Fragment& f, LpcPredictor const& p) {
  // Capturing p by reference is enough, since restoreWith calls the lambda before it returns and
  // does not keep it.
  restoreWith(
      f, [&p](adc_type* b, adc_type* e, std::size_t len) { fromLpcRecordResiduals(b, e, p, len); });
}

}  // namespace tarn
