// The framing shared by the server and the source, and the bounded client
// queue: round trips, and every kind of damaged header and product list.
#include "tarndaq/OnlineStream/StreamFrame.hh"
#include "tarndaq/OnlineStream/ClientQueue.hh"

#include "StreamTest.hh"
#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarn::stream;
using streamtest::Bytes;

std::array<unsigned char, kHeaderBytes> rawHeader(std::uint32_t magic, std::uint32_t type,
                                                  std::uint64_t length) {
  std::array<unsigned char, kHeaderBytes> h{};
  for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>(magic >> (8 * i));
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<unsigned char>(type >> (8 * i));
  for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<unsigned char>(length >> (8 * i));
  return h;
}

std::string errorOf(std::function<void()> const& f) {
  try {
    f();
  } catch (cet::exception const& e) {
    return e.category() + ": " + e.explain_self();
  }
  return "no error";
}

TEST(StreamFrame, HeadersRoundTripUpToTheirLimits) {
  for (auto [type, length] : {std::pair{FrameType::Products, std::uint64_t{0}},
                              std::pair{FrameType::Products, kMaxProductListBytes},
                              std::pair{FrameType::Event, std::uint64_t{12345}},
                              std::pair{FrameType::Event, tarn::transport::kMaxEventBytes}}) {
    FrameHeader const h = decodeHeader(encodeHeader(type, length));
    EXPECT_EQ(h.type, type);
    EXPECT_EQ(h.length, length);
  }
}

TEST(StreamFrame, BadHeadersAreRefused) {
  struct Case {
    char const* name;
    std::array<unsigned char, kHeaderBytes> header;
    char const* error;
  };
  Case const cases[] = {
      {"wrong magic", rawHeader(0x54564554, 2, 10), "not an event stream frame"},
      {"type 0", rawHeader(kFrameMagic, 0, 10), "unknown type 0"},
      {"type 3", rawHeader(kFrameMagic, 3, 10), "unknown type 3"},
      {"long list", rawHeader(kFrameMagic, 1, kMaxProductListBytes + 1), "more than"},
      {"long event", rawHeader(kFrameMagic, 2, tarn::transport::kMaxEventBytes + 1), "more than"},
      {"huge length", rawHeader(kFrameMagic, 2, ~std::uint64_t{0}), "more than"},
  };
  for (auto const& c : cases) {
    std::string const e = errorOf([&] { decodeHeader(c.header); });
    EXPECT_NE(e.find("StreamFormat"), std::string::npos) << c.name << ": " << e;
    EXPECT_NE(e.find(c.error), std::string::npos) << c.name << ": " << e;
  }
}

TEST(StreamFrame, ProductListsRoundTrip) {
  std::vector<std::vector<art::ProductDescription>> const lists = {
      {},
      {streamtest::fragmentProduct("V1720"), streamtest::fragmentProduct("V1724")},
      {{std::string(tarn::transport::kMaxNameBytes, 't'), "l", "", "P"}},
  };
  for (auto const& list : lists) {
    Bytes const b = encodeProducts(list);
    EXPECT_EQ(decodeProducts(b.data(), b.size()), list);
  }
}

TEST(StreamFrame, BadProductListsAreRefused) {
  Bytes const good = encodeProducts({streamtest::fragmentProduct("V1720")});
  Bytes tooMany = {0x01, 0x10, 0, 0};         // 4097
  Bytes longName = {1, 0, 0, 0, 0x01, 0x04};  // a name of 1025 bytes
  longName.resize(longName.size() + 1025, 'x');
  Bytes trailing = good;
  trailing.push_back(0);
  struct Case {
    char const* name;
    Bytes bytes;
    char const* error;
  };
  Case const cases[] = {
      {"empty", {}, "the number of products runs past the end"},
      {"too many", tooMany, "4097 products, more than 4096"},
      {"long name", longName, "a type name of 1025 bytes"},
      {"truncated", Bytes(good.begin(), good.end() - 1), "a process name runs past the end"},
      {"missing product", {2, 0, 0, 0}, "a type name runs past the end"},
      {"trailing bytes", trailing, "1 bytes after the last product"},
  };
  for (auto const& c : cases) {
    std::string const e = errorOf([&] { decodeProducts(c.bytes.data(), c.bytes.size()); });
    EXPECT_NE(e.find("StreamFormat"), std::string::npos) << c.name << ": " << e;
    EXPECT_NE(e.find(c.error), std::string::npos) << c.name << ": " << e;
  }
  std::string const e = errorOf([] {
    encodeProducts({{std::string(tarn::transport::kMaxNameBytes + 1, 't'), "l", "", "P"}});
  });
  EXPECT_NE(e.find("longer than 1024 bytes"), std::string::npos) << e;
}

std::shared_ptr<OutgoingFrame const> eventOf(std::size_t bytes) {
  return makeFrame(FrameType::Event, streamtest::shared(Bytes(bytes, 7)));
}

TEST(ClientQueue, BoundsEventsAndBytesAndCountsMisses) {
  ClientQueue byCount(2, 1 << 20);
  EXPECT_TRUE(byCount.pushEvent(eventOf(10)));
  EXPECT_TRUE(byCount.pushEvent(eventOf(10)));
  EXPECT_FALSE(byCount.pushEvent(eventOf(10)));
  EXPECT_EQ(byCount.missed(), 1u);
  EXPECT_EQ(byCount.bytes(), 2 * (kHeaderBytes + 10));

  ClientQueue byBytes(100, 100);
  EXPECT_TRUE(byBytes.pushEvent(eventOf(500)));  // an empty queue takes any event
  EXPECT_FALSE(byBytes.pushEvent(eventOf(1)));
  byBytes.front();
  byBytes.popFront();
  EXPECT_EQ(byBytes.served(), 1u);
  EXPECT_TRUE(byBytes.pushEvent(eventOf(30)));  // 46 bytes with its header
  EXPECT_TRUE(byBytes.pushEvent(eventOf(30)));
  EXPECT_FALSE(byBytes.pushEvent(eventOf(30)));
  byBytes.dropAll();
  EXPECT_EQ(byBytes.missed(), 4u);
  EXPECT_TRUE(byBytes.empty());
}

TEST(ClientQueue, ReplacesOnlyAProductListThatNoEventFollows) {
  auto list = [](char const* instance) {
    return makeFrame(FrameType::Products,
                     streamtest::shared(encodeProducts({streamtest::fragmentProduct(instance)})));
  };
  ClientQueue q(1, 1 << 20);
  auto const started = list("A");
  q.pushProducts(started);
  EXPECT_EQ(q.front(), started);  // being sent: it stays
  auto const beforeEvent = list("B");
  q.pushProducts(beforeEvent);
  EXPECT_TRUE(q.pushEvent(eventOf(8)));
  q.pushProducts(list("C"));
  auto const latest = list("D");
  q.pushProducts(latest);
  std::vector<std::shared_ptr<OutgoingFrame const>> order;
  while (auto f = q.front()) {
    order.push_back(f);
    q.popFront();
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], started);
  EXPECT_EQ(order[1], beforeEvent);
  EXPECT_EQ(order[2]->type, FrameType::Event);
  EXPECT_EQ(order[3], latest);
}

}  // namespace
