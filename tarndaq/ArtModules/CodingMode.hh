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
// Any other bias, or 2 or 3 with another symbol width, is a mode this build
// does not know: it is refused, never decoded into wrong samples.
#ifndef tarndaq_ArtModules_CodingMode_hh
#define tarndaq_ArtModules_CodingMode_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <cstddef>
#include <string>

namespace tarn {

// The predictor order of product's entries: 0 values, 1 differences, 2 or 3.
// Throws cet::exception "UnknownCodingMode" naming `what` (the product, for
// the message), the bias and the symbol width for a bias above 3, or a bias
// of 2 or 3 with a symbol width other than 16.
unsigned codingOrder(CompressedV172x const& product, std::string const& what);

// The bias that names order 0 .. 3 in a product: the order itself. Throws
// cet::exception "CompressionArgument" for a higher order.
int codingBias(unsigned order);

// The samples of a record block: what toRecordResiduals takes as one record.
std::size_t predictorRecordLength(V172xFragment const& frag);

// The residuals under `order` of the samples of frag, block by block, into
// out, which is resized to total_adc_values(). The caller has checked the
// fragment (checkV172xFragment). Throws "CompressionArgument" for an order
// above 3.
void fragmentResiduals(V172xFragment const& frag, unsigned order, ADCCountVec& out);

// Turns the residuals decoded into the samples of the rebuilt fragment f
// (payload = 16-byte header and room for total_adc_values() samples, as
// rebuildShell makes it) back into the samples, in place. Throws
// "CompressionArgument" for an order above 3, "BadCompressedProduct" when the
// payload is shorter than its header announces.
void restoreSamples(artdaq::Fragment& f, unsigned order);

}  // namespace tarn

#endif
