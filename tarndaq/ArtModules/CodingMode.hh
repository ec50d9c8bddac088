// CodingMode: which symbols the entries of a CompressedV172x code, as its
// bias says, and the predictive modes' work on digitizer fragments. Shared by
// the compression producer, the decompressors and decodeProduct
// (RecordedTables.hh).
//
// The bias names the mode; products written before the predictors carry 0 or
// 1 and decode exactly as they always have:
//   bias <= 0   sample values (symbol width 12 or 14, the board's ADC width)
//   bias 1      differences of successive samples (symbol width 16)
//   bias 2, 3   residuals of the fixed predictor of that order
//               (tarndaq/Compression/Predictor.hh), symbol width 16, coded as
//               values with a 65536-row table; each channel block of a
//               fragment (adc_values_for_channel() samples, the last block
//               shorter when the header's count does not divide) is predicted
//               from its own first sample, as the code-statistics collector
//               counts them
//   bias 4      residuals of the fitted linear predictor the product carries
//               (CompressedV172x::predictor(), tarndaq/Compression/Lpc.hh),
//               symbol width 16, channel block by channel block as above,
//               coded with a prefix code
//   bias 5      the same residuals with the same predictor field, coded with
//               the ANS entropy coder and a frequency table
//               (tarndaq/Compression/Ans.hh) instead of a prefix code
// Any other bias, 2 .. 5 with another symbol width, 4 or 5 without a valid
// predictor or a predictor with any other bias is a mode this build does not
// know or a product that lies: it is refused, never decoded into wrong
// samples.
#ifndef tarndaq_ArtModules_CodingMode_hh
#define tarndaq_ArtModules_CodingMode_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <cstddef>
#include <string>

namespace tarn {

// The coding mode of the fitted linear predictor, beside the orders 0 .. 3,
// and that of its residuals coded with a frequency table.
constexpr unsigned lpc_coding = 4;
constexpr unsigned lpc_ans_coding = 5;

// The coding mode of product's entries: 0 values, 1 differences, 2 or 3 the
// fixed predictors, lpc_coding or lpc_ans_coding the fitted one. Throws
// cet::exception "UnknownCodingMode" naming `what` (the product, for the
// message), the bias and the symbol width for a bias above 5, a bias of
// 2 .. 5 with a symbol width other than 16, a bias of 4 or 5 without a valid
// predictor, or a predictor with another bias.
unsigned codingOrder(CompressedV172x const& product, std::string const& what);

// Whether mode codes the residuals of the fitted predictor the product
// carries (lpc_coding, lpc_ans_coding).
bool usesFittedPredictor(unsigned mode);
// Whether mode is coded with a frequency table (lpc_ans_coding) rather than
// a prefix code.
bool usesFrequencyTable(unsigned mode);

// The bias that names mode 0 .. 5 in a product: the mode itself. Throws
// cet::exception "CompressionArgument" for a higher one.
int codingBias(unsigned order);

// "values", "differences", "order2", "order3", "lpc" or "lpc_ans" for modes
// 0 .. 5; throws cet::exception "CompressionArgument" for another mode.
std::string codingName(unsigned mode);

// The mode a name of codingName names (also "diffs" for 1). Throws
// cet::exception "Configuration" naming the text and the accepted names.
unsigned parseCodingName(std::string const& name);

// The predictor of a product, and the product form of a predictor (the two
// hold the same bounds). Neither checks anything: codingOrder and checkLpc
// do.
LpcPredictor productPredictor(CompressedV172x const& product);
CompressedV172x::Predictor predictorForProduct(LpcPredictor const& p);

// The samples of a record block: what toRecordResiduals takes as one record.
std::size_t predictorRecordLength(V172xFragment const& frag);

// The residuals under `order` of the samples of frag, block by block, into
// out, which is resized to total_adc_values(). The caller has checked the
// fragment (checkV172xFragment). Throws "CompressionArgument" for an order
// above 3.
void fragmentResiduals(V172xFragment const& frag, unsigned order, ADCCountVec& out);
// The same with the fitted predictor p. Throws checkLpc's "CompressionArgument"
// for an invalid one.
void fragmentResiduals(V172xFragment const& frag, LpcPredictor const& p, ADCCountVec& out);

// Turns the residuals decoded into the samples of the rebuilt fragment f
// (payload = 16-byte header and room for total_adc_values() samples, as
// rebuildShell makes it) back into the samples, in place. Throws
// "CompressionArgument" for an order above 3, "BadCompressedProduct" when the
// payload is shorter than its header announces.
void restoreSamples(artdaq::Fragment& f, unsigned order);
// The same with the fitted predictor p; throws as above, and checkLpc's
// "CompressionArgument" for an invalid p.
void restoreSamples(artdaq::Fragment& f, LpcPredictor const& p);

}  // namespace tarn

#endif
