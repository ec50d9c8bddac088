// The event stream server on real sockets on 127.0.0.1, read by the
// monitoring source's own StreamClient: what a client receives and in which
// order, the prescale, slow and stuck clients, the client limit, the
// listening address and the end of the stream.
#include "tarndaq/OnlineStream/EventStreamServer.hh"
#include "tarndaq/OnlineStream/StreamClient.hh"

#include "StreamTest.hh"
#include "cetlib/exception.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using streamtest::Bytes;
using streamtest::waitFor;
using tarn::EventStreamServer;
using tarn::EventStreamSettings;
using tarn::stream::Frame;
using tarn::stream::FrameType;
using tarn::stream::StreamClient;

// One fragment product, so tests that only count products see this list as "list of 1", and a
// longer list is told apart by its count.
std::vector<art::ProductDescription> const kProducts = {streamtest::fragmentProduct("V1720")};

// The 5 s bound the attempts to connect, the 20 s the silence allowed inside a frame. Between
// frames StreamClient waits without limit, so a test that asks for one frame too many hangs
// instead of failing, unless the server is stopped.
std::unique_ptr<StreamClient> connect(EventStreamServer const& s) {
  return std::make_unique<StreamClient>("127.0.0.1", s.port(), 5s, 20s);
}

// Connects a client and waits until the server counts `n` clients.
std::unique_ptr<StreamClient> connectAs(EventStreamServer const& s, std::uint64_t n) {
  // A TCP connection can complete in the kernel's backlog before the server's thread has accepted
  // it. An event offered in that gap would pass the client by, so the tests wait for the count.
  // `n` is the total of all clients connected, not only of this one.
  auto c = connect(s);
  EXPECT_TRUE(waitFor([&] { return s.counters().clientsConnected == n; }));
  return c;
}

// Only for event frames: the payload of another frame type is not something transport::decode can
// read.
std::uint32_t eventNumber(Frame const& f) {
  return tarn::transport::decode(f.payload.data(), f.payload.size()).id.event();
}

// For places where a frame must come: an ended stream is reported as a test failure, and the
// caller then gets an empty default frame.
Frame next(StreamClient& c) {
  Frame f;
  EXPECT_TRUE(c.next(f));
  return f;
}

// The encoded bytes are kept so that each payload can be compared byte for byte. The sizes differ
// (1000, 2000, ... 5000), so frames that were swapped or cut would show. Five events fit the
// default queue of 16, so none may be dropped.
TEST(EventStreamServer, SendsTheProductListFirstThenTheEventsIntact) {
  EventStreamServer server(0);
  server.setProducts(kProducts);
  auto client = connectAs(server, 1);
  std::vector<Bytes> sent;
  for (std::uint32_t e = 1; e <= 5; ++e) {
    sent.push_back(streamtest::encodeEvent(e, {"V1720"}, 1000 * e));
    server.offer(streamtest::shared(sent.back()));
  }
  Frame const list = next(*client);
  ASSERT_EQ(list.type, FrameType::Products);
  EXPECT_EQ(tarn::stream::decodeProducts(list.payload.data(), list.payload.size()), kProducts);
  for (auto const& bytes : sent) {
    Frame const f = next(*client);
    EXPECT_EQ(f.type, FrameType::Event);
    EXPECT_EQ(f.payload, bytes);
  }
  // The client can hold the last byte before the server's thread has counted the frame as sent, so
  // this counter is waited for instead of read once.
  EXPECT_TRUE(waitFor([&] { return server.counters().eventsServed == 5; }));
  EXPECT_EQ(server.counters().eventsDropped, 0u);
  EXPECT_EQ(server.counters().eventsOffered, 5u);
}

// The client is connected before there is any list, so event 1 has nobody ready to get it. The
// expected sequence checks three rules at once: no event before a list, no second frame for an
// equal list, and a changed list placed exactly between the events offered around it.
TEST(EventStreamServer, ResendsTheProductListOnlyWhenItChanges) {
  EventStreamServer server(0);
  auto client = connectAs(server, 1);
  server.offer(
      streamtest::shared(streamtest::encodeEvent(1, {"V1720"})));  // no list yet: not served
  server.setProducts(kProducts);
  // Equal to the list just set. A frame for it would show up as a second "list of 1" before event
  // 2.
  server.setProducts(kProducts);
  server.offer(streamtest::shared(streamtest::encodeEvent(2, {"V1720"})));
  auto const changed = std::vector<art::ProductDescription>{streamtest::fragmentProduct("V1720"),
                                                            streamtest::fragmentProduct("V1724")};
  server.setProducts(changed);
  server.offer(streamtest::shared(streamtest::encodeEvent(3, {"V1720", "V1724"})));
  // Ends the stream, which is what ends the reading loop below. The few small frames can wait in
  // the socket buffers until the client starts to read.
  server.stop(5s);
  std::vector<std::string> seen;
  Frame f;
  while (client->next(f))
    seen.push_back(
        f.type == FrameType::Products
            ? "list of " +
                  std::to_string(
                      tarn::stream::decodeProducts(f.payload.data(), f.payload.size()).size())
            : "event " + std::to_string(eventNumber(f)));
  EXPECT_EQ(seen, (std::vector<std::string>{"list of 1", "event 2", "list of 2", "event 3"}));
}

// What a client receives until the server closes: "records a,b", "list of
// N", "event E".
std::vector<std::string> framesOf(StreamClient& client) {
  // Returns only when the connection ends, so the server must be stopped first or the call never
  // comes back.
  std::vector<std::string> seen;
  Frame f;
  while (client.next(f)) {
    if (f.type == FrameType::Event) {
      seen.push_back("event " + std::to_string(eventNumber(f)));
    } else if (f.type == FrameType::Products) {
      auto const n = tarn::stream::decodeProducts(f.payload.data(), f.payload.size()).size();
      seen.push_back("list of " + std::to_string(n));
    } else {
      // Each record is written as name:size, separated by commas: a record a of 3 bytes and b of
      // 70000 in one frame give "records a:3,b:70000". Two frames give two entries, so the result
      // also shows how the records were grouped.
      std::string names;
      for (auto const& r : tarn::stream::decodeRecords(f.payload.data(), f.payload.size()))
        names += (names.empty() ? "" : ",") + r.name + ":" + std::to_string(r.bytes.size());
      seen.push_back("records " + names);
    }
  }
  return seen;
}

// Three clients join at different moments, and each must see a consistent order: a record's frame
// comes before any event offered after it was added, whether the client got it on joining or
// later.
TEST(EventStreamServer, SendsFileRecordsBeforeTheListAndNewOnesOnceBeforeLaterEvents) {
  using streamtest::record;
  EventStreamServer server(0);
  // This client gets the record and the list as two separate updates, while the late one gets them
  // on joining. Both must end up with the same sequence.
  auto early = connectAs(server, 1);  // connected before any record or list
  server.addRecords({record("a", Bytes(3, 1))});
  server.setProducts(kProducts);
  auto late = connectAs(server, 2);  // gets everything known, in one frame, first
  server.offer(streamtest::shared(streamtest::encodeEvent(1, {"V1720"})));
  // Record a is known already with the same bytes, so the frame sent for this call holds only b.
  // It falls between events 1 and 2.
  server.addRecords({record("a", Bytes(3, 1)), record("b", Bytes(70000, 2))});
  server.addRecords({record("b", Bytes(70000, 2))});  // known: nothing sent
  server.offer(streamtest::shared(streamtest::encodeEvent(2, {"V1720"})));
  // Joins after both events were offered, so it gets the two records in a single frame and the
  // list, but no event.
  auto const newest = connectAs(server, 3);
  server.stop(5s);
  using V = std::vector<std::string>;
  EXPECT_EQ(framesOf(*early),
            (V{"records a:3", "list of 1", "event 1", "records b:70000", "event 2"}));
  EXPECT_EQ(framesOf(*late),
            (V{"records a:3", "list of 1", "event 1", "records b:70000", "event 2"}));
  EXPECT_EQ(framesOf(*newest), (V{"records a:3,b:70000", "list of 1"}));
}

// The two refused calls are made while a client is connected, so anything they had added or sent
// by mistake would appear among its frames.
TEST(EventStreamServer, SendsNoRecordsFrameWithoutRecordsAndRefusesChangedOrOversizedOnes) {
  using streamtest::record;
  EventStreamServer server(0);
  server.setProducts(kProducts);
  server.addRecords({});  // an old client reads this stream: it must see no records frame
  auto client = connectAs(server, 1);
  server.addRecords({record("a", {1, 2})});
  std::string changed, big;
  try {
    // The valid new record c stands before the conflicting a on purpose: adding the records one by
    // one until the error would leave c behind. The whole call must be checked before anything is
    // added.
    server.addRecords({record("c", {1}), record("a", {1, 3})});
  } catch (cet::exception const& e) {
    changed = e.category() + ": " + e.explain_self();
  }
  try {
    // This record alone is within the limit; the sum is not. Record a holds 2 bytes, and 2 +
    // (67108864 - 1) = 67108865, one byte too many.
    server.addRecords({record("d", Bytes(art::datafile::kMaxRecordBytes - 1))});
  } catch (cet::exception const& e) {
    big = e.category() + ": " + e.explain_self();
  }
  server.addRecords({record("e", {4})});  // the refused calls added nothing
  server.stop(5s);
  EXPECT_NE(changed.find("EventStreamServer: file record 'a' of 2 bytes differs from the one of "
                         "that name already served"),
            std::string::npos)
      << changed;
  EXPECT_NE(big.find("StreamFormat: file records of 67108865 bytes, more than 67108864"),
            std::string::npos)
      << big;
  // Were c or d kept by a refused call, they would appear in a frame of their own or together with
  // e.
  EXPECT_EQ(framesOf(*client),
            (std::vector<std::string>{"list of 1", "records a:2", "records e:1"}));
}

// With a prescale of 3, the events at positions 1, 4, 7 and 10 are served. The six others are
// skipped, not missed: they count as offered but must not count as dropped.
TEST(EventStreamServer, ServesEveryNthOfferedEventWithAPrescale) {
  EventStreamSettings settings;
  settings.prescale = 3;
  // More than the ten events offered, so a full queue cannot be the reason for a missing event.
  settings.queueEvents = 100;
  EventStreamServer server(0, settings);
  server.setProducts(kProducts);
  auto client = connectAs(server, 1);
  for (std::uint32_t e = 1; e <= 10; ++e)
    server.offer(streamtest::shared(streamtest::encodeEvent(e, {"V1720"})));
  server.stop(5s);
  std::vector<std::uint32_t> events;
  Frame f;
  while (client->next(f))
    if (f.type == FrameType::Event) events.push_back(eventNumber(f));
  EXPECT_EQ(events, (std::vector<std::uint32_t>{1, 4, 7, 10}));
  EXPECT_EQ(server.counters().eventsOffered, 10u);
  EXPECT_EQ(server.counters().eventsServed, 4u);
  EXPECT_EQ(server.counters().eventsDropped, 0u);
}

// A raw connection that never reads what the server sends.
tarn::stream::Fd stuckClient(int port) {
  // The caller must keep the returned Fd alive: its destructor closes the connection, and the
  // client would then be gone instead of stuck.
  std::string why;
  auto fd = tarn::stream::connectTo("127.0.0.1", port, std::chrono::steady_clock::now() + 5s, why);
  EXPECT_TRUE(fd.valid()) << why;
  // A small receive buffer makes the server's writes back up after little data, so the client's
  // queue fills early in the test.
  int const small = 4096;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  return fd;
}

// Two clients share one server: one never reads, the other reads at once. All the losses must fall
// on the first, and the time spent in offer() must not depend on it.
TEST(EventStreamServer, AStuckClientMissesEventsWithoutHoldingBackOfferOrOtherClients) {
  EventStreamSettings settings;
  settings.queueEvents = 4;
  EventStreamServer server(0, settings);
  server.setProducts(kProducts);
  auto const stuck = stuckClient(server.port());
  // Waits for 2 because the stuck connection counts as a client too. Both are therefore in place
  // before event 1, which the sums over all events below rely on.
  auto reader = connectAs(server, 2);
  // Written by the reading thread and polled by this one, hence atomic.
  std::atomic<std::uint32_t> received{0};
  std::thread readerThread([&] {
    Frame f;
    while (reader->next(f))
      if (f.type == FrameType::Event) received = eventNumber(f);
  });
  // Events of 256 KiB: the stuck client's socket buffers fill after a few.
  constexpr std::uint32_t kEvents = 200;
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (std::uint32_t e = 1; e <= kEvents; ++e) {
    // Encoded before the clock starts, so that only offer() itself is timed.
    auto const message = streamtest::shared(streamtest::encodeEvent(e, {"V1720"}, 16 * 1024));
    auto const start = std::chrono::steady_clock::now();
    server.offer(message);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    // Paced by the reading client, whose queue then never fills.
    ASSERT_TRUE(waitFor([&] { return received == e; })) << "event " << e;
  }
  // offer() only queues: a call that waited for the stuck client would
  // never return; this bound is far above any queuing time.
  EXPECT_LT(slowest, 1s);
  // The order of the returned clients is not relied on. The local port of the stuck socket is the
  // port the server sees as its peer, so after the swap clients[0] is the stuck one and clients[1]
  // the reader.
  auto clients = server.clients();
  ASSERT_EQ(clients.size(), 2u);
  if (clients[0].peer != "127.0.0.1:" + std::to_string(tarn::stream::boundPort(stuck.get())))
    std::swap(clients[0], clients[1]);
  auto const c = server.counters();
  EXPECT_EQ(c.eventsDropped, clients[0].dropped + clients[1].dropped);
  EXPECT_EQ(clients[1].dropped, 0u);
  EXPECT_EQ(clients[1].served, kEvents);
  // At least 101 of the 200 events: only what the socket buffers and the queue of 4 can hold
  // escapes being dropped.
  EXPECT_GT(clients[0].dropped, kEvents / 2);
  // Every event offered is in exactly one place for a client: sent whole, dropped, or still
  // queued. An event whose frame is partly written must therefore still count as queued.
  EXPECT_EQ(clients[0].served + clients[0].dropped + clients[0].queuedEvents, kEvents);
  EXPECT_LE(clients[0].queuedEvents, settings.queueEvents);
  // Without a drain time, what the stuck client still has queued becomes dropped. Closing the
  // connections also ends the reader's loop, so this must come before the join.
  server.stop();
  readerThread.join();
  EXPECT_EQ(server.counters().clientsConnected, 0u);
  // Now nothing is queued any more, so served and dropped together cover each event once for each
  // of the two clients: 400.
  EXPECT_EQ(server.counters().eventsServed + server.counters().eventsDropped, 2 * kEvents);
}

TEST(EventStreamServer, RefusesClientsBeyondTheLimit) {
  EventStreamSettings settings;
  settings.maxClients = 2;
  EventStreamServer server(0, settings);
  server.setProducts(kProducts);
  auto first = connectAs(server, 1);
  auto second = connectAs(server, 2);
  // Not connectAs: the connection itself succeeds and is closed afterwards, and the count of
  // clients stays at 2.
  auto third = connect(server);
  Frame f;
  EXPECT_FALSE(third->next(f));  // closed without a frame
  EXPECT_EQ(server.counters().clientsRefused, 1u);
  EXPECT_EQ(server.counters().clientsConnected, 2u);
  // Closing the socket is all the server gets to notice. The wait that follows is needed, since a
  // client arriving before the place is free would be refused too.
  first.reset();
  ASSERT_TRUE(waitFor([&] { return server.counters().clientsConnected == 1; }));
  auto fourth = connectAs(server, 2);
  EXPECT_EQ(next(*fourth).type, FrameType::Products);
  EXPECT_EQ(server.counters().clientsRefused, 1u);
}

// Whether a TCP connection to address:port is accepted.
bool accepts(char const* address, int port) {
  // The descriptor is closed on return, so the server sees a short connection that sends nothing.
  tarn::stream::Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &a.sin_addr);
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// On Linux the whole 127 range belongs to the loopback interface, so one machine offers several
// local addresses. A server bound to one of them must not answer on another, as it would if it
// listened on every interface.
TEST(EventStreamServer, ListensOnLoopbackUnlessToldOtherwise) {
  // A value inherited from the shell running the tests would change the default checked first.
  unsetenv("TARNDAQ_STREAM_HOST");
  {
    EventStreamServer server(0);
    EXPECT_EQ(server.where(), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(accepts("127.0.0.1", server.port()));
    EXPECT_FALSE(accepts("127.0.0.2", server.port()));
  }
  setenv("TARNDAQ_STREAM_HOST", "127.0.0.3", 1);
  {
    EventStreamServer server(0);
    EXPECT_EQ(server.where(), "127.0.0.3:" + std::to_string(server.port()));
    EXPECT_TRUE(accepts("127.0.0.3", server.port()));
    EXPECT_FALSE(accepts("127.0.0.1", server.port()));
    EventStreamSettings settings;
    // The variable is still set here, so a server that preferred it would report the other address
    // in where().
    settings.host = "127.0.0.4";  // the setting wins over the environment
    EventStreamServer other(0, settings);
    EXPECT_EQ(other.where(), "127.0.0.4:" + std::to_string(other.port()));
  }
  unsetenv("TARNDAQ_STREAM_HOST");
}

TEST(EventStreamServer, RefusesBadAddressesPortsAndSettings) {
  // Holds a port for the whole test, so that the third case below finds it in use on the same
  // default address.
  EventStreamServer taken(0);
  auto settingsWith = [](std::string host, unsigned prescale) {
    EventStreamSettings s;
    s.host = std::move(host);
    s.prescale = prescale;
    return s;
  };
  struct Case {
    int port;
    EventStreamSettings settings;
    char const* error;
  };
  // Each case breaks one thing only. The first host is a name, refused before any socket is made;
  // the second is numeric but from a block reserved for documentation, so it parses and bind()
  // fails.
  Case const cases[] = {
      {0, settingsWith("localhost", 1), "\"localhost\" is not a numeric IPv4 or IPv6 address"},
      {0, settingsWith("192.0.2.1", 1), "cannot listen on 192.0.2.1:0"},
      {taken.port(), settingsWith("", 1), "another process has the port"},
      {70000, settingsWith("", 1), "the port must be between 0 and 65535"},
      {0, settingsWith("", 0), "the prescale must be at least 1"},
  };
  for (auto const& c : cases) {
    try {
      EventStreamServer s(c.port, c.settings);
      // Reached only when the constructor did not throw. The expected text is printed to tell
      // which case it was.
      ADD_FAILURE() << "no error for " << c.error;
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "EventStreamServer");
      // Only a part of the message is compared, because the rest can hold the port number and the
      // system's own error text.
      EXPECT_NE(e.explain_self().find(c.error), std::string::npos) << e.explain_self();
    }
  }
  EXPECT_THROW(taken.offer(nullptr), cet::exception);
}

// Eight events stay below the default queue limit of 16, so all of them are still owed to the
// client when stop() is called.
TEST(EventStreamServer, StopDeliversWhatIsQueuedThenEndsTheStreamAtAFrameBoundary) {
  EventStreamServer server(0);
  server.setProducts(kProducts);
  auto client = connectAs(server, 1);
  for (std::uint32_t e = 1; e <= 8; ++e)
    server.offer(streamtest::shared(streamtest::encodeEvent(e, {"V1720"}, 64 * 1024)));
  std::uint32_t events = 0;
  // Reads while stop() drains: events this large may not all fit the socket buffers, and without a
  // reader the drain could run out of time. An exception leaving a thread's function ends the
  // program, so a stream cut inside a frame cannot pass unnoticed.
  std::thread reader([&] {
    Frame f;
    while (client->next(f)) events += f.type == FrameType::Event ? 1 : 0;
  });
  server.stop(20s);
  // Ignored means not counted either: eventsOffered is still 8 below.
  server.offer(streamtest::shared(streamtest::encodeEvent(9, {"V1720"})));  // ignored
  server.stop();                                                            // again: nothing
  reader.join();  // the stream ended between frames: next() gave false, no error
  // A plain integer is enough, as it is read only after the join.
  EXPECT_EQ(events, 8u);
  EXPECT_EQ(server.counters().eventsServed, 8u);
  EXPECT_EQ(server.counters().eventsOffered, 8u);
  // The listening socket must be closed as well, while port() still gives the number it had.
  EXPECT_FALSE(accepts("127.0.0.1", server.port()));
}

}  // namespace
