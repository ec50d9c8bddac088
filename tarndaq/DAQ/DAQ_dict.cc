// libtarndaq_DAQ_dict: the persistence dictionaries of the nine types that
// the capability map libtarndaq_DAQ_map names: the compressed digitizer
// product, its envelope art::Wrapper<tarn::CompressedV172x>, its two proxy
// records and the vectors it is made of. Loading the library registers them.
//
// Bytes of a CompressedV172x, its members in declaration order: the headers
// (count, then 4 x u32 each), the metadata records (count, then 8 x u32
// each), the metadata flags (count, then one byte 0 or 1 each), the code
// words (count, then per fragment a count and its u64 words), the bit counts
// (count, then u64 each), bias (i32), bits (u64), algorithm (u32), then the
// optional trailing fields, each a tag (u32) and its value, in increasing tag
// order and each at most once: only when the product has a table hash, tag 1
// and the hash (string); only when it has a fitted predictor, tag 2, its
// order (u32, 1 .. 8), shift (u32, 0 .. 20) and coefficients (order x i32,
// each within +-2^20). Products written before a field was kept end before
// it and read without it. Reading checks what the product's users rely on: one entry
// per fragment in every vector, no bit count beyond the words that hold it,
// flags of 0 or 1, a known algorithm and a hash of 64 lower-case hexadecimal
// digits; anything else throws "DictionaryReadError".
#include "tarndaq/DAQ/CompressedV172x.hh"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "cetlib/exception.h"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

struct CompressedV172xIO {
  using HeaderProxy = CompressedV172x::HeaderProxy;
  using MetadataProxy = CompressedV172x::MetadataProxy;

  static void writeHeader(HeaderProxy const& h, art::ByteWriter& out) {
    for (auto w : h.hp) out.u32(w);
  }
  static HeaderProxy readHeader(art::ByteReader& in) {
    HeaderProxy h;
    for (auto& w : h.hp) w = in.u32();
    return h;
  }
  static void writeMetadata(MetadataProxy const& m, art::ByteWriter& out) {
    for (auto w : m.hp) out.u32(w);
  }
  static MetadataProxy readMetadata(art::ByteReader& in) {
    MetadataProxy m;
    for (auto& w : m.hp) w = in.u32();
    return m;
  }

  // A vector: its count, then each element by fn.
  template <class T, class Fn>
  static void writeVector(std::vector<T> const& v, art::ByteWriter& out, Fn fn) {
    out.u64(v.size());
    for (auto const& x : v) fn(x, out);
  }
  template <class T, class Fn>
  static std::vector<T> readVector(art::ByteReader& in, std::size_t minBytesEach, Fn fn) {
    std::size_t const n = in.count(minBytesEach);
    std::vector<T> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(fn(in));
    return v;
  }

  static void writeFlags(std::vector<bool> const& v, art::ByteWriter& out) {
    out.u64(v.size());
    for (bool b : v) out.boolean(b);
  }
  static std::vector<bool> readFlags(art::ByteReader& in) {
    std::size_t const n = in.count(1);
    std::vector<bool> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(in.boolean());
    return v;
  }

  static void writeWords(CompressedV172x::CompVec const& v, art::ByteWriter& out) {
    writeVector(v, out,
                [](CompressedV172x::DataVec const& w, art::ByteWriter& o) { o.integers(w); });
  }
  static CompressedV172x::CompVec readWords(art::ByteReader& in) {
    return readVector<CompressedV172x::DataVec>(
        in, 8, [](art::ByteReader& i) { return i.integers<CompressedV172x::reg_type>(); });
  }

  static void write(CompressedV172x const& p, art::ByteWriter& out) {
    writeVector(p.v172x_headers_, out, &writeHeader);
    writeVector(p.v172x_metadata_list_, out, &writeMetadata);
    writeFlags(p.metadata_present_list_, out);
    writeWords(p.compressed_fragments_, out);
    out.integers(p.counts_);
    out.i32(p.bias_);
    out.u64(p.bits_);
    out.u32(static_cast<std::uint32_t>(p.algo_));
    if (!p.table_hash_.empty()) {
      out.u32(kTableHashTag);
      out.string(p.table_hash_);
    }
    if (!p.predictor_.coefficients.empty()) writePredictor(p.predictor_, out);
  }

  // The tags of the trailing fields.
  static constexpr std::uint32_t kTableHashTag = 1;
  static constexpr std::uint32_t kPredictorTag = 2;

  static void writePredictor(CompressedV172x::Predictor const& p, art::ByteWriter& out) {
    out.u32(kPredictorTag);
    out.u32(static_cast<std::uint32_t>(p.coefficients.size()));
    out.u32(p.shift);
    for (std::int32_t q : p.coefficients) out.i32(q);
  }

  static std::string readTableHash(art::ByteReader& in) {
    std::string hash = in.string();
    bool const hex =
        hash.size() == 64 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!hex) in.fail("CompressedV172x table hash is not 64 lower-case hexadecimal digits");
    return hash;
  }

  static CompressedV172x::Predictor readPredictor(art::ByteReader& in) {
    CompressedV172x::Predictor p;
    std::uint32_t const order = in.u32();
    if (order < 1 || order > CompressedV172x::kMaxPredictorOrder)
      in.fail("CompressedV172x predictor order " + std::to_string(order) + " is not 1 .. 8");
    p.shift = in.u32();
    if (p.shift > CompressedV172x::kMaxPredictorShift)
      in.fail("CompressedV172x predictor shift " + std::to_string(p.shift) + " is above 20");
    for (std::uint32_t i = 0; i < order; ++i) {
      std::int32_t const q = in.i32();
      if (q > CompressedV172x::kMaxPredictorCoefficient ||
          q < -CompressedV172x::kMaxPredictorCoefficient)
        in.fail("CompressedV172x predictor coefficient " + std::to_string(q) + " is beyond +-2^20");
      p.coefficients.push_back(q);
    }
    return p;
  }

  // The optional trailing fields, in increasing tag order, each once.
  static void readTrailing(art::ByteReader& in, CompressedV172x& p) {
    std::uint32_t last = 0;
    while (in.remaining() != 0) {
      std::uint32_t const tag = in.u32();
      if (tag <= last || tag > kPredictorTag)
        in.fail("CompressedV172x trailing field has the unknown or repeated tag " +
                std::to_string(tag));
      last = tag;
      if (tag == kTableHashTag)
        p.table_hash_ = readTableHash(in);
      else
        p.predictor_ = readPredictor(in);
    }
  }

  static std::unique_ptr<CompressedV172x> read(art::ByteReader& in) {
    auto p = std::make_unique<CompressedV172x>();
    p->v172x_headers_ = readVector<HeaderProxy>(in, sizeof(HeaderProxy), &readHeader);
    p->v172x_metadata_list_ = readVector<MetadataProxy>(in, sizeof(MetadataProxy), &readMetadata);
    p->metadata_present_list_ = readFlags(in);
    p->compressed_fragments_ = readWords(in);
    p->counts_ = in.integers<CompressedV172x::reg_type>();
    p->bias_ = in.i32();
    p->bits_ = in.u64();
    std::uint32_t const algo = in.u32();
    if (algo > CompressedV172x::AlgoUnknown)
      in.fail("CompressedV172x algorithm " + std::to_string(algo) + " is unknown");
    p->algo_ = static_cast<CompressedV172x::Algo_t>(algo);
    readTrailing(in, *p);
    check(*p, in);
    return p;
  }

  static void check(CompressedV172x const& p, art::ByteReader const& in) {
    std::size_t const n = p.compressed_fragments_.size();
    if (p.v172x_headers_.size() != n || p.v172x_metadata_list_.size() != n ||
        p.metadata_present_list_.size() != n || p.counts_.size() != n)
      in.fail("CompressedV172x vectors disagree on the number of fragments (headers " +
              std::to_string(p.v172x_headers_.size()) + ", metadata " +
              std::to_string(p.v172x_metadata_list_.size()) + ", flags " +
              std::to_string(p.metadata_present_list_.size()) + ", code words " +
              std::to_string(n) + ", bit counts " + std::to_string(p.counts_.size()) + ")");
    for (std::size_t i = 0; i < n; ++i) {
      CompressedV172x::reg_type const bits = p.counts_[i];
      std::size_t const words = p.compressed_fragments_[i].size();
      if (bits / 64 + (bits % 64 != 0) > words)
        in.fail("CompressedV172x fragment " + std::to_string(i) + " claims " +
                std::to_string(bits) + " code bits but holds " + std::to_string(words) + " words");
    }
  }
};

namespace {

using IO = CompressedV172xIO;
using HeaderProxy = CompressedV172x::HeaderProxy;
using MetadataProxy = CompressedV172x::MetadataProxy;
using ULongVec = std::vector<unsigned long>;

template <class T>
std::unique_ptr<T> boxed(T&& v) {
  return std::make_unique<T>(std::move(v));
}

art::DictionaryRegistrar<CompressedV172x> const productDict(&IO::write, &IO::read);

art::DictionaryRegistrar<HeaderProxy> const headerDict(&IO::writeHeader, [](art::ByteReader& in) {
  return boxed(IO::readHeader(in));
});

art::DictionaryRegistrar<MetadataProxy> const metadataDict(&IO::writeMetadata,
                                                           [](art::ByteReader& in) {
                                                             return boxed(IO::readMetadata(in));
                                                           });

art::DictionaryRegistrar<ULongVec> const wordsDict([](ULongVec const& v,
                                                      art::ByteWriter& out) { out.integers(v); },
                                                   [](art::ByteReader& in) {
                                                     return boxed(in.integers<unsigned long>());
                                                   });

art::DictionaryRegistrar<std::vector<HeaderProxy>> const headersDict(
    [](std::vector<HeaderProxy> const& v, art::ByteWriter& out) {
      IO::writeVector(v, out, &IO::writeHeader);
    },
    [](art::ByteReader& in) {
      return boxed(IO::readVector<HeaderProxy>(in, sizeof(HeaderProxy), &IO::readHeader));
    });

art::DictionaryRegistrar<std::vector<MetadataProxy>> const metadataListDict(
    [](std::vector<MetadataProxy> const& v, art::ByteWriter& out) {
      IO::writeVector(v, out, &IO::writeMetadata);
    },
    [](art::ByteReader& in) {
      return boxed(IO::readVector<MetadataProxy>(in, sizeof(MetadataProxy), &IO::readMetadata));
    });

art::DictionaryRegistrar<std::vector<bool>> const flagsDict(&IO::writeFlags,
                                                            [](art::ByteReader& in) {
                                                              return boxed(IO::readFlags(in));
                                                            });

art::DictionaryRegistrar<std::vector<ULongVec>> const wordListsDict(
    &IO::writeWords, [](art::ByteReader& in) { return boxed(IO::readWords(in)); });

// The envelope: the product in an event is itself an
// art::Wrapper<CompressedV172x>, so its dictionary reads and writes the same
// bytes as the product's.
bool registerWrapper() {
  using W = art::Wrapper<CompressedV172x>;
  art::Dictionary d;
  d.typeName = art::typeName<W>();
  d.write = [](art::EDProduct const& p, art::ByteWriter& out) {
    auto const* w = dynamic_cast<W const*>(&p);
    if (w == nullptr)
      throw cet::exception("LogicError")
          << "dictionary of " << art::typeName<W>() << " asked to write a product of another type";
    IO::write(*w->product(), out);
  };
  d.read = [](art::ByteReader& in) -> std::unique_ptr<art::EDProduct> {
    return std::make_unique<W>(IO::read(in));
  };
  art::DictionaryRegistry::instance().add(std::move(d));
  return true;
}

[[maybe_unused]] bool const wrapperDict = registerWrapper();

}  // namespace

}  // namespace tarn
