// The dictionaries of libtarndaq_DAQ_dict, reached as the framework reaches
// them: through the registry, which finds them from the capability map.
#include "tarndaq/DAQ/CompressedV172x.hh"

#include "tarndaq/DAQ/FragmentFixtures_test.hh"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tarn {
namespace {

using Bytes = std::vector<unsigned char>;

// The registry, searching the build's lib folder (map and dictionaries).
art::DictionaryRegistry& registry() {
  // The static initialiser runs setenv once, on the first call, so the path is in place before
  // this helper first asks for the registry. The last argument, 1, replaces a value inherited from
  // the environment.
  static bool const pathSet = (setenv("TARNDAQ_PLUGIN_PATH", TARN_LIB_DIR, 1) == 0);
  EXPECT_TRUE(pathSet);
  return art::DictionaryRegistry::instance();
}

// The wrapper gets its own copy of v, so the caller's object is untouched. Passing type selects
// the dictionary by another name while T stays the product's type.
template <class T>
Bytes write(T const& v, std::string const& type = art::typeName<T>()) {
  return registry().write(type, art::Wrapper<T>(std::make_unique<T>(v)));
}

template <class T>
T read(Bytes const& b, std::string const& type = art::typeName<T>()) {
  std::unique_ptr<art::EDProduct> p = registry().read(type, b.data(), b.size());
  // A wrong product type raises std::logic_error, which is not a cet::exception, so the rejection
  // tests cannot mistake it for a refusal of bad bytes.
  auto const* w = dynamic_cast<art::Wrapper<T> const*>(p.get());
  if (w == nullptr) throw std::logic_error("the dictionary made a product of another type");
  // Returned by value because p owns the product and destroys it on return.
  return *w->product();
}

// Board 3 with metadata and 150 code bits in 3 words; board 17 without
// metadata and without code bits.
CompressedV172x sampleProduct() {
  std::vector<artdaq::Fragment> frags;
  frags.push_back(test::digitizerFragment(20, (3u << 27) | 0x03, 0x000042, 0x1111));
  V172xFragment::metadata md{};
  md.serial_number = 777;
  md.sample_bits = 12;
  md.record_length = 512;
  frags.back().setMetadata(md);
  frags.push_back(test::digitizerFragment(36, (17u << 27) | 0xFF, 0xFFABCDEFu, 0x2222));
  CompressedV172x c(frags);
  // Two full words hold 128 bits; the remaining 22 of the 150 are the set bits of 0x3FFFFF in the
  // third word.
  c.fragment(0) = {0x0123456789ABCDEFull, 2, 0x3FFFFF};
  c.setFragmentBitCount(0, 150);
  c.setMetadata(16, CompressedV172x::AlgoHuffman, 1);
  return c;
}

void expectSame(CompressedV172x const& a, CompressedV172x const& b) {
  // ASSERT_EQ leaves this helper on a size mismatch, so the loop never indexes past the end of b.
  // The calling test carries on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.fragment(i), b.fragment(i)) << i;
    EXPECT_EQ(a.fragmentBitCount(i), b.fragmentBitCount(i)) << i;
    EXPECT_EQ(a.headerOnlyFrag(i), b.headerOnlyFrag(i)) << i;  // header and metadata
  }
  EXPECT_EQ(a.getAdcBits(), b.getAdcBits());
  EXPECT_EQ(a.getBias(), b.getBias());
  EXPECT_EQ(a.getAlgo(), b.getAlgo());
  EXPECT_EQ(a.tableHash(), b.tableHash());
  EXPECT_EQ(a.predictor(), b.predictor());
}

TEST(DAQDict, EveryTypeOfTheMapHasADictionary) {
  // The entries of the capability map without their LCGReflex/ prefix, spelled alike down to the
  // space in "> >". A type added to the map has to be added here to be covered.
  char const* const names[] = {
      "tarn::CompressedV172x",
      "art::Wrapper<tarn::CompressedV172x>",
      "tarn::CompressedV172x::MetadataProxy",
      "tarn::CompressedV172x::HeaderProxy",
      "std::vector<unsigned long>",
      "std::vector<tarn::CompressedV172x::HeaderProxy>",
      "std::vector<tarn::CompressedV172x::MetadataProxy>",
      "std::vector<bool>",
      "std::vector<std::vector<unsigned long> >",
  };
  for (char const* n : names) EXPECT_NE(registry().find(n), nullptr) << n;
}

TEST(DAQDict, CompressedProductRoundTripsUnderBothNames) {
  CompressedV172x const c = sampleProduct();
  Bytes const b = write(c);
  expectSame(read<CompressedV172x>(b), c);
  std::string const wrapper = "art::Wrapper<tarn::CompressedV172x>";
  // Equal bytes under both names mean that data written under one can be read under the other.
  EXPECT_EQ(write(c, wrapper), b);
  expectSame(read<CompressedV172x>(b, wrapper), c);
  CompressedV172x const empty(std::vector<artdaq::Fragment>{});
  expectSame(read<CompressedV172x>(write(empty)), empty);
}

TEST(DAQDict, TruncatedOrPaddedProductIsRejected) {
  Bytes const b = write(sampleProduct());
  // Covers every proper prefix, the empty one included. The sample sets neither table hash nor
  // predictor, so no prefix is a complete product; with such a trailing field, a cut just before
  // it would leave readable bytes.
  for (std::size_t n = 0; n < b.size(); ++n)
    EXPECT_THROW(read<CompressedV172x>(Bytes(b.begin(), b.begin() + n)), cet::exception) << n;
  Bytes padded = b;
  // One byte is too short for the 32-bit tag that starts a trailing field.
  padded.push_back(0);
  EXPECT_THROW(read<CompressedV172x>(padded), cet::exception);
}

// The fields of a product's bytes, to write inconsistent ones.
struct Fields {
  // The defaults describe one consistent fragment: one header, one metadata record, one flag, and
  // two code words whose 2 * 64 bits match the count of 128. Each bad case changes one field.
  std::size_t headers = 1, metadata = 1;
  std::vector<std::uint8_t> flags{1};
  std::vector<std::vector<std::uint64_t>> words{{7, 8}};
  std::vector<std::uint64_t> counts{128};
  std::uint32_t algo = 0;

  // The order of the writes is the stored format, which the hash test below confirms by comparing
  // these bytes with the dictionary's own output.
  Bytes bytes() const {
    Bytes b;
    art::ByteWriter out(b);
    out.u64(headers);
    // The number of words follows the claimed count, so two headers give eight words. The bytes
    // stay well formed and only the counts disagree.
    for (std::size_t i = 0; i < 4 * headers; ++i) out.u32(i);
    out.u64(metadata);
    for (std::size_t i = 0; i < 8 * metadata; ++i) out.u32(i);
    out.u64(flags.size());
    for (auto f : flags) out.u8(f);
    out.u64(words.size());
    for (auto const& w : words) out.integers(w);
    out.integers(counts);
    out.i32(0);
    out.u64(12);
    out.u32(algo);
    return b;
  }
};

TEST(DAQDict, InconsistentProductIsRejected) {
  // The unchanged fields must read without error, or the refusals below would prove nothing.
  ASSERT_NO_THROW(read<CompressedV172x>(Fields{}.bytes()));
  struct Case {
    char const* name;
    Fields f;
  };
  std::vector<Case> cases(6);
  cases[0] = {"two headers for one fragment", Fields{}};
  cases[0].f.headers = 2;
  cases[1] = {"no metadata record", Fields{}};
  cases[1].f.metadata = 0;
  cases[2] = {"metadata flag 2", Fields{}};
  cases[2].f.flags = {2};
  cases[3] = {"129 bits in two words", Fields{}};
  cases[3].f.counts = {129};
  cases[4] = {"two bit counts", Fields{}};
  // Either count would fit in the two words; what is wrong is having two counts for one fragment.
  cases[4].f.counts = {1, 1};
  cases[5] = {"algorithm 5", Fields{}};
  cases[5].f.algo = 5;
  for (auto const& c : cases) {
    // A try block instead of EXPECT_THROW lets the category be checked too. An exception of
    // another type escapes and fails the test.
    try {
      read<CompressedV172x>(c.f.bytes());
      ADD_FAILURE() << c.name << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "DictionaryReadError") << c.name;
    }
  }
}

TEST(DAQDict, ClaimedCountsBeyondTheBytesAreRejected) {
  Bytes b;
  art::ByteWriter out(b);
  // At 16 bytes a header this claims 2^44 bytes. A std::bad_alloc from trying to reserve them
  // would fail the test, as only cet::exception is accepted.
  out.u64(std::uint64_t{1} << 40);  // headers claimed, none present
  EXPECT_THROW(read<CompressedV172x>(b), cet::exception);
}

// The table hash comes after the members, only when set: a product without
// one has the bytes products had before hashes were kept, and such bytes read
// as a product without a hash.
TEST(DAQDict, TableHashTrailsTheMembersOnlyWhenSet) {
  std::string const hash(64, 'a');
  Bytes const old = Fields{}.bytes();
  EXPECT_EQ(read<CompressedV172x>(old).tableHash(), "");
  // Rewriting must not add an empty hash field.
  EXPECT_EQ(write(read<CompressedV172x>(old)), old);

  CompressedV172x withHash = read<CompressedV172x>(old);
  withHash.setTableHash(hash);
  // The writer appends to the bytes already there, so the expected result is the old product
  // followed by tag 1 and the hash.
  Bytes expected = old;
  art::ByteWriter out(expected);
  out.u32(1);
  out.string(hash);
  Bytes const b = write(withHash);
  EXPECT_EQ(b, expected);
  expectSame(read<CompressedV172x>(b), withHash);

  struct Case {
    char const* name;
    std::uint32_t tag;
    std::string hash;
  };
  // Each row spoils one part of a valid field. An explicit empty hash is refused because absence
  // is expressed by leaving the field out.
  std::vector<Case> const bad{{"unknown tag", 3, hash},
                              {"short hash", 1, std::string(63, 'a')},
                              {"upper-case digits", 1, std::string(64, 'A')},
                              {"empty hash", 1, ""}};
  for (auto const& c : bad) {
    Bytes t = old;
    art::ByteWriter w(t);
    w.u32(c.tag);
    w.string(c.hash);
    try {
      read<CompressedV172x>(t);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "DictionaryReadError") << c.name;
    }
  }
  EXPECT_THROW(read<CompressedV172x>(Bytes(b.begin(), b.end() - 1)), cet::exception);
}

// The fitted predictor comes after the table hash, only when set, as tag 2
// with its order, shift and coefficients; bytes that name a predictor out of
// bounds, repeat or reorder the fields or end inside one are refused.
TEST(DAQDict, PredictorTrailsTheHashOnlyWhenSet) {
  std::string const hash(64, 'b');
  Bytes const old = Fields{}.bytes();
  // The outer limits are included: 1048576 is 2^20, and the rows below go one past it on either
  // side. The four coefficients add up to 16384, which is 2^14, matching the shift of 14.
  CompressedV172x::Predictor const pred{14, {20000, -1048576, 1048576, -3616}};
  for (bool withHash : {false, true}) {
    SCOPED_TRACE(withHash ? "with a hash" : "without a hash");
    CompressedV172x p = read<CompressedV172x>(old);
    p.setMetadata(16, CompressedV172x::AlgoHuffman, 4);
    // Taken after setMetadata, which changes the members, so that only the trailing fields differ
    // from here on.
    Bytes expected = write(p);
    if (withHash) {
      p.setTableHash(hash);
      expected = write(p);
    }
    p.setPredictor(pred);
    art::ByteWriter out(expected);
    // Tag, order and shift, then one signed 32-bit value for each of the four coefficients.
    out.u32(2);
    out.u32(4);
    out.u32(14);
    for (auto q : pred.coefficients) out.i32(q);
    Bytes const b = write(p);
    EXPECT_EQ(b, expected);
    expectSame(read<CompressedV172x>(b), p);
    EXPECT_THROW(read<CompressedV172x>(Bytes(b.begin(), b.end() - 1)), cet::exception);
  }

  struct Case {
    char const* name;
    std::vector<std::uint32_t> words;  // after the members
  };
  // This is 1048577. Its negative, cast to unsigned, is 0xFFEFFFFF, the same 32 bits that a signed
  // write would store.
  std::uint32_t const over = (1u << 20) + 1;
  // Rows start with tag 2, order and shift. The order 9 row supplies all nine coefficients, so its
  // order is at fault and not a lack of bytes.
  std::vector<Case> const bad{
      {"order 0", {2, 0, 3}},
      {"order 9", {2, 9, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"order beyond the bytes", {2, 0xFFFFFFFFu, 3, 1}},
      {"shift 21", {2, 1, 21, 1}},
      {"coefficient above 2^20", {2, 2, 3, 1, over}},
      {"coefficient below -2^20", {2, 1, 3, static_cast<std::uint32_t>(-static_cast<int>(over))}},
      {"coefficients missing", {2, 3, 3, 1, 1}},
      {"predictor twice", {2, 1, 0, 1, 2, 1, 0, 1}},
      {"unknown tag after the predictor", {2, 1, 0, 1, 3}},
  };
  for (auto const& c : bad) {
    Bytes t = old;
    art::ByteWriter w(t);
    for (auto x : c.words) w.u32(x);
    try {
      read<CompressedV172x>(t);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "DictionaryReadError") << c.name;
    }
  }
  // The hash after the predictor is out of order.
  Bytes t = old;
  art::ByteWriter w(t);
  // A whole predictor of order 1, shift 0 and coefficient 1, then tag 1 for a well-formed hash, so
  // only the sequence can be the reason for refusal.
  for (std::uint32_t x : {2u, 1u, 0u, 1u, 1u}) w.u32(x);
  w.string(hash);
  EXPECT_THROW(read<CompressedV172x>(t), cet::exception);
}

TEST(DAQDict, MemberTypesRoundTrip) {
  std::vector<bool> const flags{true, false, true};
  EXPECT_EQ(read<std::vector<bool>>(write(flags)), flags);
  std::vector<unsigned long> const words{1, 0xFFFFFFFFFFFFFFFFul};
  EXPECT_EQ(read<std::vector<unsigned long>>(write(words)), words);
  // The empty inner list checks that list boundaries survive, not just the values.
  std::vector<std::vector<unsigned long>> const lists{{}, words};
  EXPECT_EQ(read<std::vector<std::vector<unsigned long>>>(write(lists)), lists);
  CompressedV172x::HeaderProxy const h{{1, 2, 3, 0xFFFFFFFFu}};
  std::vector<CompressedV172x::HeaderProxy> const headers{h, h};
  auto const back = read<std::vector<CompressedV172x::HeaderProxy>>(write(headers));
  ASSERT_EQ(back.size(), 2u);
  // Comparing the second element also catches a wrong step between records.
  EXPECT_EQ(std::memcmp(back[1].hp, h.hp, sizeof h.hp), 0);
  CompressedV172x::MetadataProxy const m{{1, 2, 3, 4, 5, 6, 7, 8}};
  auto const m2 = read<CompressedV172x::MetadataProxy>(write(m));
  EXPECT_EQ(std::memcmp(m2.hp, m.hp, sizeof m.hp), 0);
  // Eight bytes give a little-endian count of 1, then comes a flag byte of 3, which is neither 0
  // nor 1.
  EXPECT_THROW(read<std::vector<bool>>(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 3}), cet::exception);
}

}  // namespace
}  // namespace tarn
