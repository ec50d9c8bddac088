/*
 * Checks what a Fragment shows its callers: identity fields, optional metadata, payload and the
 * raw word form. Metadata takes up whole 64-bit words that are counted apart from the payload, and
 * adding it must leave the payload as it was. The raw words of one fragment must rebuild an equal
 * one, while malformed arrays are refused with cet::exception.
 */
#include "artdaq-core/Data/Fragment.hh"

#include <gtest/gtest.h>

namespace {

// The members need 17 bytes, padded to 20 by the alignment of uint32_t, so the size is no multiple
// of 8 and the rounding up to 24 shows.
struct Md {
  uint32_t a;
  char b[13];
};  // 20 bytes: 3 words

TEST(Fragment, IdentityFields) {
  artdaq::Fragment f(2, 0x123456789ABCull, 17, 3);
  EXPECT_EQ(f.sequenceID(), 0x123456789ABCull);
  EXPECT_EQ(f.fragmentID(), 17);
  EXPECT_EQ(f.type(), 3);
  f.setSequenceID(0xFFFF000000000001ull);  // only 48 bits kept
  EXPECT_EQ(f.sequenceID(), 1u);
  EXPECT_EQ(f.fragmentID(), 17);
  artdaq::Fragment g;
  EXPECT_EQ(g.sequenceID(), artdaq::Fragment::InvalidSequenceID);
  EXPECT_EQ(g.fragmentID(), artdaq::Fragment::InvalidFragmentID);
  EXPECT_EQ(g.dataSize(), 0u);
  EXPECT_EQ(g.dataBegin(), g.dataEnd());
}

TEST(Fragment, MetadataReservesWholeWordsAndKeepsPayload) {
  uint64_t const data[2] = {11, 22};
  auto f = artdaq::Fragment::dataFrag(5, 6, data, 2);
  EXPECT_FALSE(f.hasMetadata());
  EXPECT_THROW(f.metadata<Md>(), cet::exception);
  Md md{7, "abcdefghijkl"};
  f.setMetadata(md);
  EXPECT_TRUE(f.hasMetadata());
  EXPECT_EQ(f.sizeBytesMetadata(), 24u);
  EXPECT_EQ(f.metadata<Md>()->a, 7u);
  EXPECT_EQ(f.dataSize(), 2u);
  EXPECT_EQ(f.dataBegin()[1], 22u);
  EXPECT_EQ(f.size(), artdaq::Fragment::num_words_header + 3 + 2);
  try {
    f.setMetadata(md);
    FAIL();
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "InvalidRequest");
  }
  // The argument counts payload words only: going from 2 to 5 keeps the metadata and the old
  // words, and the last new word must read zero.
  f.resize(5);
  EXPECT_EQ(f.dataBegin()[1], 22u);
  EXPECT_EQ(f.dataBegin()[4], 0u);
  EXPECT_EQ(f.metadata<Md>()->a, 7u);
}

TEST(Fragment, RawWordsRoundTripAndRejectBadArrays) {
  artdaq::Fragment f(3, 9, 2, 4);
  f.setMetadata(uint64_t{77});
  auto g = artdaq::Fragment::fromRawWords(f.rawWords());
  EXPECT_EQ(f, g);
  EXPECT_THROW(artdaq::Fragment::fromRawWords({1, 2}), cet::exception);
  EXPECT_THROW(artdaq::Fragment::fromRawWords({0xFFFF0000ull, 0, 0}), cet::exception);
}

}  // namespace
