// The framing shared by the server and the source, and the bounded client
// queue: round trips, and every kind of damaged header and product list.
#include "tarndaq/OnlineStream/StreamFrame.hh"
#include "tarndaq/OnlineStream/ClientQueue.hh"

#include "StreamTest.hh"
#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace tarn::stream;
using streamtest::Bytes;

// Builds a header without encodeHeader, so that any magic number and type can be given and the
// byte order is checked against a second implementation.
std::array<unsigned char, kHeaderBytes> rawHeader(std::uint32_t magic, std::uint32_t type,
                                                  std::uint64_t length) {
  std::array<unsigned char, kHeaderBytes> h{};
  for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>(magic >> (8 * i));
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<unsigned char>(type >> (8 * i));
  for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<unsigned char>(length >> (8 * i));
  return h;
}

// Runs f and returns the category and text of the cet::exception it throws, or "no error", so one
// string search can check both. Other exception types pass through and fail the test.
std::string errorOf(std::function<void()> const& f) {
  try {
    f();
  } catch (cet::exception const& e) {
    return e.category() + ": " + e.explain_self();
  }
  return "no error";
}

TEST(StreamFrame, HeadersRoundTripUpToTheirLimits) {
  // Lengths exactly at the limit must pass, since decodeHeader refuses only what is above it. The
  // zero length covers a frame that is a header alone.
  for (auto [type, length] : {std::pair{FrameType::Products, std::uint64_t{0}},
                              std::pair{FrameType::Products, kMaxProductListBytes},
                              std::pair{FrameType::Event, std::uint64_t{12345}},
                              std::pair{FrameType::Event, tarn::transport::kMaxEventBytes},
                              std::pair{FrameType::Records, kMaxRecordListBytes}}) {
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
  // Each header is wrong in one field only, so the expected text shows which check refused it.
  // Types 0 and 4 lie just outside the valid range of 1 to 3, and the long lengths are one byte
  // over their limits.
  Case const cases[] = {
      {"wrong magic", rawHeader(0x54564554, 2, 10), "not an event stream frame"},
      {"type 0", rawHeader(kFrameMagic, 0, 10), "unknown type 0"},
      {"type 4", rawHeader(kFrameMagic, 4, 10), "unknown type 4"},
      {"long list", rawHeader(kFrameMagic, 1, kMaxProductListBytes + 1), "more than"},
      {"long event", rawHeader(kFrameMagic, 2, tarn::transport::kMaxEventBytes + 1), "more than"},
      {"long records", rawHeader(kFrameMagic, 3, kMaxRecordListBytes + 1), "file records frame of"},
      {"huge length", rawHeader(kFrameMagic, 2, ~std::uint64_t{0}), "more than"},
  };
  for (auto const& c : cases) {
    std::string const e = errorOf([&] { decodeHeader(c.header); });
    EXPECT_NE(e.find("StreamFormat"), std::string::npos) << c.name << ": " << e;
    EXPECT_NE(e.find(c.error), std::string::npos) << c.name << ": " << e;
  }
}

TEST(StreamFrame, ProductListsRoundTrip) {
  // Covers a list of no products, whose payload is just the four count bytes, then several
  // products, then a name of the longest size next to an empty instance name.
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
  // Holds a count and nothing else: the count has to be refused before any product is read, or the
  // error would be about a type name.
  Bytes tooMany = {0x01, 0x10, 0, 0};         // 4097
  Bytes longName = {1, 0, 0, 0, 0x01, 0x04};  // a name of 1025 bytes
  // All 1025 bytes are present, so only the name limit can refuse this payload, not a lack of
  // data.
  longName.resize(longName.size() + 1025, 'x');
  Bytes trailing = good;
  trailing.push_back(0);
  struct Case {
    char const* name;
    Bytes bytes;
    char const* error;
  };
  // The truncated case loses the last byte of the process name "DAQ": its length still says 3
  // while 2 bytes are left. The missing product case promises two products and ends after the
  // count, so reading fails at the first type name.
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
  // The encoder has to refuse the same name length as the decoder; this name is one byte over.
  std::string const e = errorOf([] {
    encodeProducts({{std::string(tarn::transport::kMaxNameBytes + 1, 't'), "l", "", "P"}});
  });
  EXPECT_NE(e.find("longer than 1024 bytes"), std::string::npos) << e;
}

TEST(StreamFrame, RecordsRoundTrip) {
  using streamtest::record;
  // Includes a record with no bytes, a name of the longest size, and 70000 bytes of data, a count
  // that does not fit in 16 bits and so uses a third byte of the length field.
  std::vector<std::vector<std::shared_ptr<Record const>>> const lists = {
      {},
      {record("tarn::CodeTable/ab", {1, 2, 3}), record("empty", {})},
      {record(std::string(art::datafile::kMaxNameBytes, 'n'), Bytes(70000, 9))},
  };
  for (auto const& list : lists) {
    Bytes const b = encodeRecords(list);
    std::vector<Record> const back = decodeRecords(b.data(), b.size());
    // Has to be an ASSERT, because the loop below indexes back by the size of list.
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(back[i].name, list[i]->name);
      EXPECT_EQ(back[i].bytes, list[i]->bytes);
    }
  }
}

// A records payload of hand-made fields: count, then (name, claimed length,
// bytes) per record.
Bytes rawRecords(std::uint32_t count,
                 std::vector<std::tuple<std::string, std::uint64_t, Bytes>> const& rs) {
  // The count and the claimed lengths are written as given, without regard to what follows, so a
  // payload can promise more than it holds. A name's length is always its true one, low byte
  // first.
  Bytes b;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(count >> (8 * i)));
  for (auto const& [name, length, bytes] : rs) {
    b.push_back(static_cast<unsigned char>(name.size()));
    b.push_back(static_cast<unsigned char>(name.size() >> 8));
    b.insert(b.end(), name.begin(), name.end());
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(length >> (8 * i)));
    b.insert(b.end(), bytes.begin(), bytes.end());
  }
  return b;
}

TEST(StreamFrame, BadRecordsAreRefused) {
  std::uint64_t const most = art::datafile::kMaxRecordBytes;
  Bytes trailing = rawRecords(1, {{"a", 1, {5}}});
  trailing.push_back(0);
  struct Case {
    char const* name;
    Bytes bytes;
    char const* error;
  };
  // Several cases depend on the order of checks in decodeRecords. Record "b" claims most - 3 bytes
  // after 4 were read, one over the total, and carries no data: the total has to be checked before
  // the bytes are looked for. The huge length would wrap if it were added to the total instead of
  // compared with the rest. The second "a" is refused for its name before its length is read.
  Case const cases[] = {
      {"empty", {}, "the number of records runs past the end"},
      {"too many", rawRecords(1025, {}), "1025 file records, more than 1024"},
      {"no name", rawRecords(1, {{"", 1, {5}}}), "a record without a name"},
      {"long name", rawRecords(1, {{std::string(257, 'x'), 0, {}}}), "a record name of 257 bytes"},
      {"bytes past the end", rawRecords(1, {{"a", 4, {1, 2}}}),
       "a record's bytes of 4 bytes runs past the end"},
      {"over the total", rawRecords(2, {{"a", 4, {1, 2, 3, 4}}, {"b", most - 3, {}}}),
       "record 'b' of 67108861 bytes takes the records past 67108864 bytes"},
      {"huge length", rawRecords(1, {{"a", ~std::uint64_t{0}, {}}}), "takes the records past"},
      {"named twice", rawRecords(2, {{"a", 1, {5}}, {"a", 1, {6}}}), "record 'a' comes twice"},
      {"missing record", rawRecords(2, {{"a", 1, {5}}}), "a record name runs past the end"},
      {"trailing bytes", trailing, "1 bytes after the last record"},
  };
  for (auto const& c : cases) {
    std::string const e = errorOf([&] { decodeRecords(c.bytes.data(), c.bytes.size()); });
    EXPECT_NE(e.find("StreamFormat"), std::string::npos) << c.name << ": " << e;
    EXPECT_NE(e.find(c.error), std::string::npos) << c.name << ": " << e;
  }
  using streamtest::record;
  // All 1025 entries point to one shared record, which is enough because the count is checked
  // first.
  std::vector<std::shared_ptr<Record const>> tooMany(kMaxRecords + 1, record("r", {}));
  std::vector<std::pair<std::vector<std::shared_ptr<Record const>>, char const*>> const bad = {
      {tooMany, "1025 file records, more than 1024"},
      {{record("", {1})}, "is empty or longer than 256 bytes"},
      {{record(std::string(257, 'x'), {1})}, "is empty or longer than 256 bytes"},
      {{record("a", Bytes(most / 2 + 1)), record("b", Bytes(most / 2))},
       "file records of 67108865 bytes, more than 67108864"},
  };
  // In the last case each record fits by itself, and only their sum, 33554433 + 33554432 =
  // 67108865, is one byte over.
  for (auto const& [records, error] : bad) {
    std::string const e = errorOf([&] { encodeRecords(records); });
    EXPECT_NE(e.find(error), std::string::npos) << e;
  }
}

// The payload is filler, not an encoded event; the queue tests need only the frame's type and
// size.
std::shared_ptr<OutgoingFrame const> eventOf(std::size_t bytes) {
  return makeFrame(FrameType::Event, streamtest::shared(Bytes(bytes, 7)));
}

TEST(ClientQueue, BoundsEventsAndBytesAndCountsMisses) {
  // The arguments are the most events and the most bytes. Here the byte limit is far away, so the
  // third event is refused by count alone.
  ClientQueue byCount(2, 1 << 20);
  EXPECT_TRUE(byCount.pushEvent(eventOf(10)));
  EXPECT_TRUE(byCount.pushEvent(eventOf(10)));
  EXPECT_FALSE(byCount.pushEvent(eventOf(10)));
  EXPECT_EQ(byCount.missed(), 1u);
  // The header counts as well: 2 * (16 + 10) = 52 bytes, and the refused event adds nothing.
  EXPECT_EQ(byCount.bytes(), 2 * (kHeaderBytes + 10));

  // Now the byte limit decides. The first event takes 516 bytes against a limit of 100 and is
  // accepted only because the queue is empty.
  ClientQueue byBytes(100, 100);
  EXPECT_TRUE(byBytes.pushEvent(eventOf(500)));  // an empty queue takes any event
  EXPECT_FALSE(byBytes.pushEvent(eventOf(1)));
  byBytes.front();
  byBytes.popFront();
  EXPECT_EQ(byBytes.served(), 1u);
  EXPECT_TRUE(byBytes.pushEvent(eventOf(30)));  // 46 bytes with its header
  EXPECT_TRUE(byBytes.pushEvent(eventOf(30)));
  // Two events make 92 bytes and a third would make 138, so it is refused.
  EXPECT_FALSE(byBytes.pushEvent(eventOf(30)));
  byBytes.dropAll();
  // Two refused pushes plus the two events still queued when dropAll ran; the event already served
  // does not count.
  EXPECT_EQ(byBytes.missed(), 4u);
  EXPECT_TRUE(byBytes.empty());
}

TEST(ClientQueue, ReplacesOnlyAProductListThatNoEventFollows) {
  auto list = [](char const* instance) {
    return makeFrame(FrameType::Products,
                     streamtest::shared(encodeProducts({streamtest::fragmentProduct(instance)})));
  };
  // The order of calls matters here. Calling front() on A marks it as started, so B is added
  // behind it. The event then follows B, so C is added too, and D takes the place of C because no
  // event comes after C.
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
  // front() returns null once the queue is empty, which ends the loop.
  while (auto f = q.front()) {
    order.push_back(f);
    q.popFront();
  }
  // Five frames and lists were pushed, but C was replaced, so four come out.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], started);
  EXPECT_EQ(order[1], beforeEvent);
  EXPECT_EQ(order[2]->type, FrameType::Event);
  EXPECT_EQ(order[3], latest);
}

TEST(ClientQueue, KeepsEveryRecordsFrameInOrderAndNeverMissesOne) {
  auto const records = makeFrame(FrameType::Records,
                                 streamtest::shared(encodeRecords({streamtest::record("r", {1})})));
  auto const list = makeFrame(FrameType::Products, streamtest::shared(encodeProducts({})));
  // With limits of one event and one byte, the list and the records already queued must not keep
  // the first event out.
  ClientQueue q(1, 1);
  q.pushProducts(list);
  q.pushRecords(records);
  EXPECT_TRUE(q.pushEvent(eventOf(8)));
  q.pushRecords(records);  // a full queue still takes records
  q.pushProducts(list);    // and a list behind records does not replace them
  std::vector<FrameType> order;
  while (auto f = q.front()) {
    order.push_back(f->type);
    q.popFront();
  }
  // The records frame pushed twice comes out twice, in the places where it was pushed, and both
  // product lists survive.
  EXPECT_EQ(order,
            (std::vector<FrameType>{FrameType::Products, FrameType::Records, FrameType::Event,
                                    FrameType::Records, FrameType::Products}));
  EXPECT_EQ(q.missed(), 0u);
}

}  // namespace
