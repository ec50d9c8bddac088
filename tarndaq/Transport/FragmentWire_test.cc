/*
 * Checks that encodeFragment and decodeFragment undo each other and that decodeFragment refuses
 * malformed input with a cet::exception of category "TransportFormat". Decoding runs in both of
 * its forms, from a vector of 64-bit words and from a plain byte pointer, each given the message
 * length in bytes. sample() supplies the valid fragment that the round trip uses and that most
 * refusal cases damage or give a wrong length; the last test works at the size bound.
 */
#include "tarndaq/Transport/FragmentWire.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using artdaq::Fragment;
using namespace tarn::transport;

namespace {

struct Meta {
  std::uint32_t a;
  std::uint16_t b;
};

Fragment sample() {
  Fragment f(5, 1234567, 17, 3);
  f.setTimestamp(0xABCDEF);
  f.setMetadata(Meta{7, 9});
  // Word i repeats the hex digit i, for example 0x2222222222222222 for i = 2, so a lost or
  // displaced payload word makes the comparison fail.
  for (std::size_t i = 0; i < f.dataSize(); ++i) f.dataBegin()[i] = 0x1111111111111111ull * i;
  return f;
}

std::vector<unsigned char> bytesOf(std::vector<std::uint64_t> const& w) {
  std::vector<unsigned char> b(w.size() * 8);
  // An empty vector's data() may be null, which memcpy must not be given even for a length of 0.
  if (!b.empty()) std::memcpy(b.data(), w.data(), b.size());
  return b;
}

TEST(FragmentWire, RoundTripThroughWordsAndUnalignedBytes) {
  for (Fragment const& f : {sample(), Fragment(), Fragment(0, 5, 2, 1)}) {
    std::vector<std::uint64_t> words = encodeFragment(f);
    EXPECT_EQ(words, f.rawWords());
    std::size_t const n = words.size() * 8;
    // A receive buffer may be longer than the message it holds.
    std::vector<std::uint64_t> buffer = words;
    buffer.push_back(0xDEAD);
    // The length n, not the vector's size, marks the end of the message, so the extra word must
    // leave no trace in the result.
    EXPECT_EQ(decodeFragment(std::move(buffer), n), f);
    // One byte off alignment.
    std::vector<unsigned char> raw(1);
    std::vector<unsigned char> const b = bytesOf(words);
    raw.insert(raw.end(), b.begin(), b.end());
    Fragment const g = decodeFragment(raw.data() + 1, n);
    EXPECT_EQ(g, f);
    EXPECT_EQ(g.sequenceID(), f.sequenceID());
  }
}

TEST(FragmentWire, HostileBuffersAreRefused) {
  std::vector<std::uint64_t> const good = sample().rawWords();
  struct Case {
    char const* name;
    std::vector<std::uint64_t> words;
    std::size_t bytes;
    char const* says;
  };
  auto with = [&](std::size_t i, std::uint64_t v) {
    std::vector<std::uint64_t> w = good;
    w[i] = v;
    return w;
  };
  // Bits 16 to 31 of word 0 count the metadata words. After the 3-word header at most size - 3 of
  // them fit, so a count of size - 2 ends exactly one word past the buffer.
  std::vector<Case> const cases{
      {"empty", {}, 0, "shorter than its 3-word header"},
      {"two words", {0, 0}, 16, "shorter than its 3-word header"},
      {"not whole words", good, good.size() * 8 - 3, "not a whole number"},
      {"one byte", good, 1, "not a whole number"},
      {"size past the buffer", good, good.size() * 8 + 8, "announced in a buffer of"},
      {"metadata past the end", with(0, std::uint64_t{0xFFFF} << 16), good.size() * 8,
       "claims 65535 metadata words"},
      {"metadata one word too many", with(0, std::uint64_t{good.size() - 2} << 16), good.size() * 8,
       "metadata words"},
      {"reserved low bits", with(0, good[0] | 0x01), good.size() * 8, "reserved header bits"},
      {"reserved high bits", with(0, good[0] | (std::uint64_t{1} << 40)), good.size() * 8,
       "reserved header bits"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    for (int form = 0; form < 2; ++form) {
      try {
        if (form == 0) {
          // Decoding a copy leaves the table entry intact for the byte form that follows.
          decodeFragment(std::vector<std::uint64_t>(c.words), c.bytes);
        } else {
          if (c.bytes > c.words.size() * 8) continue;  // only the word form has a buffer size
          std::vector<unsigned char> const b = bytesOf(c.words);
          decodeFragment(b.data(), c.bytes);
        }
        ADD_FAILURE() << "accepted";
      } catch (cet::exception const& e) {
        EXPECT_EQ(e.category(), "TransportFormat");
        EXPECT_NE(e.explain_self().find(c.says), std::string::npos) << e.explain_self();
      }
    }
  }
}

TEST(FragmentWire, SizeBoundHoldsOnBothSides) {
  std::size_t const over = kMaxFragmentBytes + 8;
  // The bound is checked before the buffer is touched: no memory behind it.
  unsigned char const byte = 0;
  try {
    decodeFragment(&byte, over);
    ADD_FAILURE() << "accepted";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "TransportFormat");
    EXPECT_NE(e.explain_self().find("larger than"), std::string::npos);
  }
  // The bound covers the header too: this payload plus the header comes to kMaxFragmentBytes / 8 +
  // 1 words, one too many, while the limit fragment below lands exactly on the bound.
  Fragment const big(kMaxFragmentBytes / 8 - Fragment::num_words_header + 1);
  EXPECT_THROW(encodeFragment(big), cet::exception);
  Fragment const limit(kMaxFragmentBytes / 8 - Fragment::num_words_header);
  std::vector<std::uint64_t> w = encodeFragment(limit);
  EXPECT_EQ(decodeFragment(std::move(w), kMaxFragmentBytes).size(), limit.size());
}

}  // namespace
