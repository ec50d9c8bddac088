// Fitted linear prediction of digitizer records. A record is coded as the
// residuals of an integer predictor whose coefficients are fitted on the code
// statistics and travel with the data, one 16-bit symbol per sample, which the
// usual table machinery (HuffmanTable, Encoder, Decoder with 65536 rows) codes
// as values, as for the fixed predictors of Predictor.hh.
//
// With coefficients q_1 .. q_p (p, the order, 1 .. max_lpc_order) and a shift
// k, sample n of a record (n >= p) is predicted as
//   floor((q_1 s[n-1] + ... + q_p s[n-p]) / 2^k)
// in 64-bit integers (the samples taken as 0 .. 65535), and its residual is
// (s[n] - prediction) modulo 2^16. The first p samples of a record, which lack
// predecessors, are warm-up samples: the first is coded as its value, the
// others as differences (the fixed predictors of orders 0 and 1), so every
// record of any length decodes exactly.
//
// The fit works on the first differences of the samples: the predictor is
// that of the differences, of order p - 1, integrated, so its coefficients
// sum to exactly 2^k and a baseline at any level is predicted without bias;
// order 1 is the plain difference.
#ifndef tarndaq_Compression_Lpc_hh
#define tarndaq_Compression_Lpc_hh

#include "tarndaq/Compression/Properties.hh"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// Bounds of a predictor, which every reader checks: with |q_i| <= 2^20 and
// 16-bit samples the sum of eight products stays below 2^40.
constexpr unsigned max_lpc_order = 8;
constexpr unsigned max_lpc_shift = 20;
constexpr std::int64_t max_lpc_coefficient = std::int64_t{1} << 20;

// Predictors whose coefficients' magnitudes sum to at most this are computed
// in 32 bits, eight samples at a time where the processor has AVX2 (the
// inverse three times faster than the 64-bit path); fitLpc gives only such
// predictors.
constexpr std::int64_t lpc_fast_coefficient_sum = 32767;

struct LpcPredictor {
  unsigned shift = 0;
  std::vector<std::int32_t> coefficients;  // q_1 .. q_p
  unsigned order() const { return static_cast<unsigned>(coefficients.size()); }
  bool operator==(LpcPredictor const& o) const {
    return shift == o.shift && coefficients == o.coefficients;
  }
};

// Whether p's coefficients' magnitudes sum to at most
// lpc_fast_coefficient_sum (the 32-bit path). Never throws.
bool lpcFitsFast(LpcPredictor const& p);

// What is wrong with p (an order outside 1 .. 8, a shift above 20, a
// coefficient beyond +-2^20), or "" when it is a valid predictor. Never
// throws.
std::string lpcProblem(LpcPredictor const& p);

// Throws cet::exception "CompressionArgument" with lpcProblem's text when p
// is not a valid predictor.
void checkLpc(LpcPredictor const& p);

// The residual symbols of the record [beg, end) into out[0 .. end - beg),
// which may be beg itself. Throws as checkLpc.
void toLpcResiduals(adc_type const* beg, adc_type const* end, adc_type* out, LpcPredictor const& p);

// The inverse, in place. Throws as checkLpc.
void fromLpcResiduals(adc_type* beg, adc_type* end, LpcPredictor const& p);

// The same over consecutive records of record_length samples (the last one
// shorter; 0: one record), as toRecordResiduals (Predictor.hh) splits them.
// Throw as checkLpc.
void toLpcRecordResiduals(adc_type const* beg, adc_type const* end, adc_type* out,
                          LpcPredictor const& p, std::size_t record_length);
void fromLpcRecordResiduals(adc_type* beg, adc_type* end, LpcPredictor const& p,
                            std::size_t record_length);

// The samples the fit and the choice of a predictor are made on: the records
// added, kept as they are up to a bound on the samples (records beyond it are
// counted in seen() but not kept), so that every candidate predictor's
// residuals can be counted exactly.
class LpcStatistics {
 public:
  // The default bound: 2^24 samples (32 MiB).
  static constexpr std::size_t default_max_samples = std::size_t{1} << 24;
  explicit LpcStatistics(std::size_t max_samples = default_max_samples);
  // Adds the records of [beg, end) (record_length as toLpcRecordResiduals),
  // while they fit the bound. Never throws.
  void addRecords(adc_type const* beg, adc_type const* end, std::size_t record_length);
  // The kept samples, record after record, and where each record ends.
  std::vector<adc_type> const& samples() const { return samples_; }
  std::vector<std::size_t> const& recordEnds() const { return ends_; }
  // Samples added, kept or not.
  std::uint64_t seen() const { return seen_; }

 private:
  std::size_t max_samples_;
  std::vector<adc_type> samples_;
  std::vector<std::size_t> ends_;
  std::uint64_t seen_ = 0;
};

// The counts of the residual symbols (65536 entries) of the kept records of
// stats under p. Throws as checkLpc.
std::vector<std::uint64_t> lpcResidualCounts(LpcStatistics const& stats, LpcPredictor const& p);

// How a candidate's table is built and sized: the weighting of SymProb's
// weightCounts (start count 1) and the code-length limit of HuffmanTable.
struct LpcTableRule {
  double unseen_share = 1.0;
  unsigned max_code_bits = 63;
};

// The predictor chosen for stats, with its residual counts and the exact
// size of the kept samples coded with the table built from them.
struct LpcFit {
  LpcPredictor predictor;
  std::vector<std::uint64_t> counts;  // 65536 entries
  std::uint64_t samples = 0;          // kept samples counted
  std::uint64_t bits = 0;             // sum of count times code length
};

// Fits predictors of every order 1 .. 8 at a few precisions (shifts) on the
// kept records, from the autocorrelation of their differences (Levinson-
// Durbin), once on all differences and once without those near large steps
// (pulses), leaves out those beyond lpc_fast_coefficient_sum, and keeps the
// one whose table, built by rule from its residual
// counts, codes the kept samples in fewest bits (exactly: the sum of count
// times code length); of equal sizes the lowest order. With no kept sample
// it gives order 1 (differences). Throws the table builder's and
// weightCounts' errors.
LpcFit fitLpc(LpcStatistics const& stats, LpcTableRule const& rule);

// Writes p to path as text:
//   # comment lines
//   order <p>
//   shift <k>
//   coefficients <q_1> ... <q_p>
// Throws cet::exception "LpcFileError" naming path when p is not valid
// (checkLpc's text) or the file cannot be written.
void writeLpcFile(std::string const& path, LpcPredictor const& p);

// Reads a predictor written by writeLpcFile, as hostile input: at most 64
// KiB and lines of at most 1024 bytes, '#' comments and blank lines ignored,
// each key once, nothing else; decimal integers in range; the coefficient
// count equal to the order. Throws cet::exception "LpcFileError" naming the
// file and the line for anything else, and when the file cannot be read.
LpcPredictor readLpcFile(std::string const& path);

// The same from the text of a file, named `where` in messages. Throws as
// readLpcFile.
LpcPredictor parseLpcText(std::string const& text, std::string const& where);

}  // namespace tarn

#endif
