// CompressedV172x: the event product holding the compressed form of all
// digitizer fragments of one board model in one event: per fragment the packed
// code bits, their bit count, a copy of the 16-byte digitizer header and of the
// metadata record when there was one; for the whole product the symbol width,
// bias and coding algorithm, and the hash of the code table that coded it.
// The members, in this order and with these types, are what the data files
// store, so neither may change; the table hash, added last, is stored after
// the others and only when set, so products written before it read as having
// none; the fitted predictor, added after it, likewise.
//
// Callers keep indices below size(); the bounds-checked accessors throw
// std::out_of_range otherwise.
#ifndef tarndaq_DAQ_CompressedV172x_hh
#define tarndaq_DAQ_CompressedV172x_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace tarn {

// The persistence dictionary's access to the stored members (DAQ_dict.cc).
struct CompressedV172xIO;

class CompressedV172x {
 public:
  enum Algo_t { AlgoHuffman = 0, AlgoPod = 1, AlgoSubexp0 = 2, AlgoSubexp1 = 3, AlgoUnknown = 4 };

  // Byte-for-byte copy of a V172xFragment::Header.
  struct alignas(8) HeaderProxy {
    uint32_t hp[4];
  };
  // Byte-for-byte copy of a V172xFragment::metadata record.
  struct alignas(8) MetadataProxy {
    uint32_t hp[8];
  };
  static_assert(sizeof(HeaderProxy) == sizeof(V172xFragment::Header), "header copy size");
  static_assert(sizeof(MetadataProxy) == sizeof(V172xFragment::metadata), "metadata copy size");

  typedef uint64_t reg_type;
  typedef std::vector<reg_type> DataVec;
  typedef std::vector<HeaderProxy> V172xHeaderVec;
  typedef std::vector<MetadataProxy> V172xMetadataVec;
  typedef std::vector<bool> MetadataPresentVec;
  typedef std::vector<DataVec> CompVec;
  typedef std::vector<reg_type> CountVec;
  // The stored dictionaries name these vectors std::vector<unsigned long>.
  static_assert(std::is_same<reg_type, unsigned long>::value, "64-bit words are unsigned long");

  // An empty product; bits, algorithm and bias are 0, AlgoUnknown and 0 until
  // setMetadata is called.
  CompressedV172x() = default;
  // One entry per fragment of frags: the header and metadata copied, empty
  // code bits and a bit count of 0. Throws cet::exception "BadFragment" when a
  // payload is shorter than the 16-byte header or a fragment's metadata is
  // smaller than a V172xFragment::metadata record: such a fragment cannot be
  // rebuilt faithfully.
  explicit CompressedV172x(std::vector<artdaq::Fragment> const& frags);

  // The code bits of fragment i; throws std::out_of_range for i >= size().
  DataVec& fragment(std::size_t i) { return compressed_fragments_.at(i); }
  DataVec const& fragment(std::size_t i) const { return compressed_fragments_.at(i); }
  // Number of valid code bits of fragment i; throws std::out_of_range for i >= size().
  reg_type fragmentBitCount(std::size_t i) const { return counts_.at(i); }
  // Stores n as the bit count of fragment i. i must be below size(); an index
  // beyond throws std::out_of_range rather than writing outside the product.
  void setFragmentBitCount(std::size_t i, reg_type n) { counts_.at(i) = n; }
  // Number of fragments held.
  std::size_t size() const { return compressed_fragments_.size(); }

  // Fragment i rebuilt without samples: payload = the copied header, sequence
  // ID = its event_counter, fragment ID = its board_id, metadata = the copied
  // record when the original had one. Throws std::out_of_range for an index
  // beyond the stored entries.
  artdaq::Fragment headerOnlyFrag(std::size_t i) const;

  // Sets the product-wide symbol width, algorithm and bias. With the table
  // code the bias names the coded symbols (tarndaq/ArtModules/CodingMode.hh):
  // 0 (and below) sample values, 1 differences of successive samples (symbol
  // width 16), 2 and 3 the residuals of the fixed predictor of that order
  // (symbol width 16), 4 those of the fitted predictor below with a prefix
  // code and 5 the same residuals coded with an ANS frequency table (symbol
  // width 16); products written before the predictors hold 0 or 1, and
  // decoders refuse a bias they do not know.
  void setMetadata(std::size_t bits, Algo_t algo, int bias) {
    bits_ = bits;
    algo_ = algo;
    bias_ = bias;
  }
  std::size_t getAdcBits() const { return bits_; }
  int getBias() const { return bias_; }
  Algo_t getAlgo() const { return algo_; }

  // The hash of the code table the entries were coded with (64 lower-case
  // hexadecimal digits of SHA-256, see tarndaq/ArtModules/RecordedTables.hh);
  // empty when none was recorded (products written before tables were
  // recorded, or not coded with a table).
  std::string const& tableHash() const { return table_hash_; }
  void setTableHash(std::string hash) { table_hash_ = std::move(hash); }

  // The fitted linear predictor whose residuals the entries code (bias 4 and
  // 5, tarndaq/Compression/Lpc.hh): prediction = floor(sum of
  // coefficients[i - 1] * s[n - i] / 2^shift). No coefficients for every
  // other mode and for products written before the fitted predictor. The
  // dictionary reads it back only within these bounds.
  struct Predictor {
    std::uint32_t shift = 0;
    std::vector<std::int32_t> coefficients;
    bool operator==(Predictor const& o) const {
      return shift == o.shift && coefficients == o.coefficients;
    }
  };
  static constexpr std::size_t kMaxPredictorOrder = 8;
  static constexpr std::uint32_t kMaxPredictorShift = 20;
  static constexpr std::int32_t kMaxPredictorCoefficient = 1 << 20;  // in magnitude
  Predictor const& predictor() const { return predictor_; }
  void setPredictor(Predictor p) { predictor_ = std::move(p); }

  // Copy and move (construction and assignment) copy or move every member in
  // declaration order; a moved-from product is left valid but unspecified.

 private:
  friend struct CompressedV172xIO;

  V172xHeaderVec v172x_headers_;
  V172xMetadataVec v172x_metadata_list_;
  MetadataPresentVec metadata_present_list_;
  CompVec compressed_fragments_;
  CountVec counts_;
  int bias_ = 0;
  std::size_t bits_ = 0;
  Algo_t algo_ = AlgoUnknown;
  std::string table_hash_;
  Predictor predictor_;
};

}  // namespace tarn

#endif
