/*
 * Checks the event message encoding from both sides. Valid messages must survive encode() and
 * decode() unchanged, while truncated or forged buffers must be refused with the expected text.
 * The forged ones are put together byte by byte with head() and put(), since encode() would not
 * produce them. expectRefused() then compares both the exception category and part of its message.
 */
#include "tarndaq/Transport/EventMessage.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarn::transport;
using Bytes = std::vector<unsigned char>;

namespace {

// The second product has an empty instance name and no data, so zero lengths are covered as well.
EventMessage sample() {
  EventMessage m;
  m.id = art::EventID(12, 3, 456);
  m.products.push_back({{"std::vector<artdaq::Fragment>", "daq", "V1720", "DAQ"}, {1, 2, 3, 4, 5}});
  m.products.push_back({{"tarn::CompressedV172x", "huff", "", "Compress"}, {}});
  return m;
}

// The size check is an ASSERT because the loop indexes b by the size of a.
void expectSame(EventMessage const& a, EventMessage const& b) {
  EXPECT_EQ(a.id, b.id);
  ASSERT_EQ(a.products.size(), b.products.size());
  for (std::size_t i = 0; i < a.products.size(); ++i) {
    EXPECT_EQ(a.products[i].description, b.products[i].description);
    EXPECT_EQ(a.products[i].bytes, b.products[i].bytes);
  }
}

void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Head of a message: magic, run, subrun, event, product count.
Bytes head(std::uint32_t products, std::uint32_t magic = kEventMagic) {
  // Always 20 bytes, for run 1, subrun 0, event 7. The count is only a claim; the caller decides
  // what really follows.
  Bytes b;
  put(b, magic, 4);
  put(b, 1, 4);
  put(b, 0, 4);
  put(b, 7, 4);
  put(b, products, 4);
  return b;
}

void expectRefused(Bytes const& b, std::string const& says) {
  try {
    decode(b.data(), b.size());
    ADD_FAILURE() << "accepted " << b.size() << " bytes";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "TransportFormat");
    EXPECT_NE(e.explain_self().find(says), std::string::npos) << e.explain_self();
  }
}

TEST(EventMessage, RoundTrip) {
  // The temporary buffer lives until the full expression ends, so the pointer stays valid during
  // decode(). The second encode() supplies only the size.
  expectSame(decode(encode(sample()).data(), encode(sample()).size()), sample());
  EventMessage empty;
  empty.id = art::EventID(1, 0, 1);
  Bytes const b = encode(empty);
  EXPECT_EQ(b.size(), 20u);
  expectSame(decode(b.data(), b.size()), empty);
}

TEST(EventMessage, EveryTruncationIsRefused) {
  Bytes const whole = encode(sample());
  // Covers each cut from 0 bytes to one byte short of the whole.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    Bytes const cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(decode(cut.data(), cut.size()), cet::exception);
  }
}

TEST(EventMessage, HostileBuffersAreRefused) {
  Bytes trailing = encode(sample());
  trailing.push_back(0);
  Bytes nameTooLong = head(1);
  // All 1025 bytes are present, so only the name limit can refuse this one; the next case claims
  // 40 bytes and supplies 10.
  put(nameTooLong, kMaxNameBytes + 1, 2);
  nameTooLong.resize(nameTooLong.size() + kMaxNameBytes + 1, 'x');
  Bytes nameShort = head(1);
  put(nameShort, 40, 2);
  nameShort.insert(nameShort.end(), 10, 'x');
  Bytes productPastEnd = head(1);
  // Four zero lengths stand for four empty names, which brings the reader to the product length.
  for (int i = 0; i < 4; ++i) put(productPastEnd, 0, 2);
  put(productPastEnd, 9, 8);
  put(productPastEnd, 0xAB, 4);
  Bytes productHuge = head(1);
  for (int i = 0; i < 4; ++i) put(productHuge, 0, 2);
  put(productHuge, ~std::uint64_t{0}, 8);
  // Three products are announced but one is present. It ends at 20 + 8 + 8 = 36, where reading the
  // next name length fails.
  Bytes countPastEnd = head(3);
  for (int i = 0; i < 4; ++i) put(countPastEnd, 0, 2);
  put(countPastEnd, 0, 8);
  struct Case {
    char const* name;
    Bytes bytes;
    char const* says;
  };
  std::vector<Case> const cases{
      {"empty", {}, "the magic number runs past the end"},
      {"wrong magic", head(0, 0x54564555), "not an event message"},
      {"too many products", head(kMaxProducts + 1), "products, more than"},
      {"all products announced", head(0xFFFFFFFF), "products, more than"},
      {"trailing bytes", trailing, "1 bytes after the last product"},
      {"name longer than allowed", nameTooLong, "more than 1024"},
      {"name past the end", nameShort, "a type name runs past the end"},
      {"product past the end", productPastEnd, "a product of 9 bytes, 4 left"},
      {"product of 2^64-1 bytes", productHuge, "a product of 18446744073709551615 bytes"},
      {"fewer products than counted", countPastEnd, "at byte 36: a length runs past the end"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused(c.bytes, c.says);
  }
  // The size bound holds before any byte is read.
  unsigned char const byte = 0;
  // Only one byte exists behind the pointer, so decode() has to throw on the size alone.
  EXPECT_THROW(decode(&byte, kMaxEventBytes + 1), cet::exception);
}

TEST(EventMessage, EncoderRefusesWhatTheDecoderWould) {
  EventMessage m = sample();
  m.products[0].description.moduleLabel.assign(kMaxNameBytes + 1, 'm');
  EXPECT_THROW(encode(m), cet::exception);
  // Starts again from a valid message so that only the product count breaks a limit; exactly
  // kMaxProducts must still pass.
  m = sample();
  m.products.resize(kMaxProducts + 1);
  EXPECT_THROW(encode(m), cet::exception);
  m.products.resize(kMaxProducts);
  Bytes const b = encode(m);
  EXPECT_EQ(decode(b.data(), b.size()).products.size(), kMaxProducts);
}

}  // namespace
