// Predictive coding of digitizer records: a record is coded as the residuals
// of a fixed integer predictor, one 16-bit symbol per sample, which the usual
// table machinery (HuffmanTable, Encoder, Decoder with 65536 rows) codes as
// values. The compressed product names the order in its bias (1 for
// differences, 2 and 3 for the predictors, 0 for values). Orders 0 to 3 are the fixed predictors
//   order 0: 0            (the samples themselves)
//   order 1: s[n-1]       (first differences)
//   order 2: 2s[n-1] - s[n-2]
//   order 3: 3s[n-1] - 3s[n-2] + s[n-3]
// The first samples of a record, which have fewer predecessors than the
// order, are predicted with the highest order their predecessors allow, so
// every record of any length decodes exactly. Residuals are taken modulo
// 2^16, so that every 16-bit input round-trips whatever its steps.
#ifndef tarndaq_Compression_Predictor_hh
#define tarndaq_Compression_Predictor_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymProb.hh"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// Highest predictor order.
constexpr unsigned max_predictor_order = 3;

// The residual symbols of the samples [beg, end) under the predictor of
// `order` into out[0 .. end - beg), which may be beg itself. Throws
// cet::exception "CompressionArgument" for an order above
// max_predictor_order.
void toResiduals(adc_type const* beg, adc_type const* end, adc_type* out, unsigned order);

// The inverse, in place: the residual symbols [beg, end) become the samples
// they were made from. Throws as toResiduals.
void fromResiduals(adc_type* beg, adc_type* end, unsigned order);

// The same over records: the samples [beg, end) are taken as consecutive
// records of record_length samples (the last one shorter when they do not
// fill it; record_length 0: all of them one record), each predicted on its
// own from its first sample on, as a digitizer fragment's channel blocks are.
// Throws as toResiduals.
void toRecordResiduals(adc_type const* beg, adc_type const* end, adc_type* out, unsigned order,
                       std::size_t record_length);

// The inverse of toRecordResiduals, in place. Throws as toResiduals.
void fromRecordResiduals(adc_type* beg, adc_type* end, unsigned order, std::size_t record_length);

// The length of the record that starts at sample `at` (< n) of n samples
// split into records as above: record_length, or what is left when that is
// less or record_length is 0. The one rule of every record-wise coder, so
// that coding and decoding split alike. Never throws.
inline std::size_t recordLengthAt(std::size_t at, std::size_t n, std::size_t record_length) {
  std::size_t const left = n - at;
  return record_length == 0 || record_length > left ? left : record_length;
}

// The counts of the residual symbols of every order, gathered record by
// record (each record's warm-up samples are predicted with lower orders, as
// toResiduals does): counts[order][symbol], 65536 symbols each.
class ResidualCounts {
 public:
  ResidualCounts();
  // Adds the residuals of one record. Never throws.
  void add(adc_type const* beg, adc_type const* end);
  // Adds the records of [beg, end) as toRecordResiduals splits them. Never
  // throws.
  void addRecords(adc_type const* beg, adc_type const* end, std::size_t record_length);
  // The counts of `order` (0 .. max_predictor_order), 65536 entries.
  std::vector<std::uint64_t> const& counts(unsigned order) const { return counts_.at(order); }
  // Samples added.
  std::uint64_t samples() const { return samples_; }

 private:
  std::array<std::vector<std::uint64_t>, max_predictor_order + 1> counts_;
  std::uint64_t samples_ = 0;
};

// The counts of `order` as symbol statistics, in symbol order (entry k for
// symbol k, 65536 entries, zeros kept): what SymProb's weightCounts turns
// into the weights of a table and HuffmanTable::codedBits sizes a table
// with. Throws cet::exception "CompressionArgument" for an order above
// max_predictor_order.
SymsVec residualSyms(ResidualCounts const& counts, unsigned order);

// The zero-order entropy of the counted symbols, in bits per symbol (0 for
// no symbols). Never throws.
double entropyBits(std::vector<std::uint64_t> const& counts);

// "values", "differences", "order2", "order3" for orders 0 to 3; throws
// cet::exception "CompressionArgument" for another order.
std::string predictorName(unsigned order);

// The order a name of predictorName names (also "diffs" for 1). Throws
// cet::exception "Configuration" naming the text and the accepted names.
unsigned parsePredictorName(std::string const& name);

}  // namespace tarn

#endif
