// The monitoring source in art jobs (build/bin/art run as a program) fed by
// an EventStreamServer in the test process, or by a raw server sending
// damaged frames: the job sees the events with their products intact, ends
// with the stream or at maxEvents, skips products it did not declare, and
// ends with a clear error naming the server on any bad frame.
#include "tarndaq/OnlineStream/EventStreamServer.hh"

#include "ArtJob_test.hh"
#include "StreamTest.hh"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using arttest::JobResult;
using arttest::ScratchDir;
using streamtest::Bytes;
using streamtest::fragmentProduct;
using streamtest::waitFor;
using tarn::EventStreamServer;

// Builds the FHiCL text of a one-analyzer job. `extra` lands at the end of the source block and
// `dump` at the end of the analyzer's, so each must be complete "key: value" text. Since `extra`
// follows connect_timeout_s: 10, a test may give that key again and expects the later value to
// win, as with 0.3 s below.
std::string job(int port, std::string const& extra = "", std::string const& dump = "") {
  return "process_name: Monitor\n"
         "services: { scheduler: { progressEvery: 0 } }\n"
         "source: { module_type: TarnDaqMonitorInput host: \"127.0.0.1\" port: " +
         std::to_string(port) + " connect_timeout_s: 10 " + extra +
         " }\n"
         "physics: {\n"
         "  analyzers: { dump: { module_type: TarnStreamTestDump tags: [\"daq:V1720\", "
         "\"daq:V1724\"] " +
         dump +
         " } }\n"
         "  e1: [dump]\n"
         "  end_paths: [e1]\n"
         "}\n";
}

// Puts "-c job.fcl" ahead of the caller's arguments and blocks until the job has exited. The
// scratch directory is a local here, so the configuration file outlives the run.
JobResult runJob(std::string const& text, std::vector<std::string> args = {}) {
  ScratchDir dir;
  args.insert(args.begin(), {"-c", dir.write("job.fcl", text)});
  return arttest::runArt(dir, args);
}

// Moves on by one character after each hit, so overlapping matches would count separately; the
// phrases searched for here cannot overlap themselves.
std::size_t count(std::string const& text, std::string const& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The line TarnStreamTestDump must print for one product, hashed here from freshly made fragments
// rather than from anything the job received. `seed` follows the instance's place in the
// encodeEvent list: 0 for V1720, 1 for V1724. The literal "n 2" must agree with the 2 passed to
// makeFragments.
std::string fragsLine(char const* instance, std::uint32_t event, std::uint64_t seed) {
  return "StreamDump frags daq:" + std::string(instance) + " " + std::to_string(event) +
         " n 2 hash " +
         std::to_string(streamtest::hashOf(streamtest::makeFragments(event, seed, 2, 16))) + "\n";
}

// Offers `events` events of both instances once the job has connected, then
// waits for the job to leave or stops the server after draining.
void feed(EventStreamServer& server, std::uint32_t events, bool waitForJobToLeave) {
  // ASSERT_TRUE returns from the enclosing function on failure, which is why feed returns void.
  ASSERT_TRUE(waitFor([&] { return server.counters().clientsConnected == 1; }));
  for (std::uint32_t e = 1; e <= events; ++e)
    server.offer(streamtest::shared(streamtest::encodeEvent(e, {"V1720", "V1724"})));
  // The count falls to 0 while the server is still running only if the job disconnects by itself.
  // Stopping first would end the stream and hide whether maxEvents ended the job.
  if (waitForJobToLeave) {
    EXPECT_TRUE(waitFor([&] { return server.counters().clientsConnected == 0; }));
  }
  // For a job still connected, this ends the stream: nextItem() then finds no further frame and
  // returns IsStop.
  server.stop(10s);
}

// Port 0 lets the system choose a free port, which the job learns through server.port(). The
// feeder needs its own thread because runJob blocks until the job ends, and the job ends only
// after the feeder stops the server.
TEST(TarnDaqMonitorInput, TheJobSeesTheEventsAndTheirProductsIntact) {
  EventStreamServer server(0);
  server.setProducts({fragmentProduct("V1720"), fragmentProduct("V1724")});
  std::thread feeder([&] { feed(server, 5, false); });
  JobResult const r = runJob(job(server.port()));
  feeder.join();
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  // The whole output is compared, so a lost, repeated or reordered event fails the test. Within an
  // event the lines follow the order of the analyzer's tags: V1720, then V1724.
  for (std::uint32_t e = 1; e <= 5; ++e)
    expected += "StreamDump event 1 1 " + std::to_string(e) + "\n" + fragsLine("V1720", e, 0) +
                fragsLine("V1724", e, 1);
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(r.err.find("closed the stream after 5 events"), std::string::npos) << r.err;
}

// Ten events are offered and "-n 3" stops the job early: 3 event lines, and 3 x 2 = 6 fragment
// lines for the two instances.
TEST(TarnDaqMonitorInput, TheJobEndsAtMaxEvents) {
  EventStreamServer server(0);
  server.setProducts({fragmentProduct("V1720"), fragmentProduct("V1724")});
  std::thread feeder([&] { feed(server, 10, true); });
  JobResult const r = runJob(job(server.port()), {"-n", "3"});
  feeder.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "StreamDump event"), 3u);
  EXPECT_EQ(count(r.out, "StreamDump frags"), 6u);
}

TEST(TarnDaqMonitorInput, ProductsNotDeclaredAtTheStartAreSkippedWithOneLogLine) {
  EventStreamServer server(0);
  server.setProducts({fragmentProduct("V1720")});
  std::thread feeder([&] {
    // The longer list must wait for the connection. Set earlier, it would be the job's first list,
    // V1724 would be declared and nothing would be skipped.
    ASSERT_TRUE(waitFor([&] { return server.counters().clientsConnected == 1; }));
    server.setProducts({fragmentProduct("V1720"), fragmentProduct("V1724")});
    feed(server, 3, false);
  });
  JobResult const r = runJob(job(server.port()));
  feeder.join();
  ASSERT_EQ(r.status, 0) << r.err;
  // All three events carry V1724, so it is reported missing three times, yet the source warns once
  // because it remembers the descriptions it has skipped.
  EXPECT_EQ(count(r.out, "StreamDump frags daq:V1720"), 3u);
  EXPECT_EQ(count(r.out, "StreamDump missing daq:V1724"), 3u);
  EXPECT_EQ(count(r.err, "not among the products declared at the start"), 1u) << r.err;
  EXPECT_NE(r.err.find("'daq:V1724:DAQ'"), std::string::npos) << r.err;
}

// Repeats the hash loop of TarnStreamTestDump's printRecord. The start value, the multiplier and
// the wording must stay the same in both, or intact records would look damaged.
std::string recordLine(std::string const& name, std::uint32_t event, Bytes const& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return "StreamDump record " + name + " " + std::to_string(event) + " bytes " +
         std::to_string(bytes.size()) + " hash " + std::to_string(hash) + "\n";
}

// Record a is added before the job connects and b between the two events, so both ways in are
// covered: the constructor's loop and nextItem(). Nothing is checked for b at event 1. The log
// says "1 file records" because the constructor counts just those that come before the product
// list.
TEST(TarnDaqMonitorInput, FileRecordsReachTheJobBeforeTheEventsThatNeedThem) {
  Bytes const a(5000, 0x5A), b = {1, 2, 3};
  EventStreamServer server(0);
  server.addRecords({streamtest::record("tarn::CodeTable/a", a)});
  server.setProducts({fragmentProduct("V1720"), fragmentProduct("V1724")});
  std::thread feeder([&] {
    ASSERT_TRUE(waitFor([&] { return server.counters().clientsConnected == 1; }));
    server.offer(streamtest::shared(streamtest::encodeEvent(1, {"V1720", "V1724"})));
    server.addRecords({streamtest::record("tarn::CodeTable/b", b)});
    server.offer(streamtest::shared(streamtest::encodeEvent(2, {"V1720", "V1724"})));
    server.stop(10s);
  });
  JobResult const r =
      runJob(job(server.port(), "", "records: [\"tarn::CodeTable/a\", \"tarn::CodeTable/b\"]"));
  feeder.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(recordLine("tarn::CodeTable/a", 1, a)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(recordLine("tarn::CodeTable/a", 2, a)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(recordLine("tarn::CodeTable/b", 2, b)), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("2 products declared, 1 file records"), std::string::npos) << r.err;
}

TEST(TarnDaqMonitorInput, GivesUpWhenNoServerAnswersInTime) {
  int port = 0;
  {
    // Binding first yields a real port number; the descriptor closes at the end of this block,
    // while `port` keeps the number for the job.
    auto const fd = tarn::stream::listenOn("127.0.0.1", 0);  // a port nobody listens on afterwards
    port = tarn::stream::boundPort(fd.get());
  }
  JobResult const r = runJob(job(port, "connect_timeout_s: 0.3"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(
      r.err.find("event stream 127.0.0.1:" + std::to_string(port) + ": no connection within 0.3 s"),
      std::string::npos)
      << r.err;
}

Bytes cat(std::vector<Bytes> const& parts) {
  Bytes out;
  for (auto const& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Frames an event with an ID and products of the caller's choice, so that a case can use an
// invalid ID, repeat a product or carry bytes that form no product. Frame type 2 is an event.
Bytes eventWith(art::EventID id, std::vector<tarn::transport::ProductBytes> products) {
  tarn::transport::EventMessage m;
  m.id = id;
  m.products = std::move(products);
  return streamtest::frame(2, tarn::transport::encode(m));
}

// The 16-byte frame header, least significant byte first: 4 bytes of magic, 4 of type, 8 of
// length. No payload follows, so `length` can claim any size without the test having to send it.
Bytes rawHeader(std::uint32_t magic, std::uint32_t type, std::uint64_t length) {
  Bytes h;
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(magic >> (8 * i)));
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(type >> (8 * i)));
  for (int i = 0; i < 8; ++i) h.push_back(static_cast<unsigned char>(length >> (8 * i)));
  return h;
}

TEST(TarnDaqMonitorInput, BadFramesEndTheJobWithAnErrorNamingTheServer) {
  using tarn::stream::kFrameMagic;
  Bytes const list = streamtest::productsFrame({fragmentProduct("V1720")});
  Bytes const goodEvent = streamtest::frame(2, streamtest::encodeEvent(1, {"V1720"}));
  Bytes const fragments = streamtest::productBytes(streamtest::makeFragments(1, 0, 2, 16));
  // The payload is only a count, 0x1001 = 4097 with the low byte first. No entries follow, so the
  // expected error depends on the count being checked before the entries are read.
  Bytes const tooManyProducts = streamtest::frame(1, {0x01, 0x10, 0, 0});
  using streamtest::record;
  // Two frames of 1024 and 1 records: each within a frame's bound, too many
  // for one stream.
  std::vector<std::shared_ptr<tarn::stream::Record const>> full;
  // The records are empty, so the limit on their number is reached and not the one on their bytes.
  // r0 to r1023 fill the stream's 1024, and r1024 is refused.
  for (int i = 0; i < 1024; ++i) full.push_back(record("r" + std::to_string(i), {}));
  Bytes const manyRecords =
      cat({streamtest::recordsFrame(full), streamtest::recordsFrame({record("r1024", {})}), list});
  struct Case {
    char const* name;
    Bytes bytes;
    char const* error;
  };
  // Cases without a leading good list fail in the source's constructor, the others later. A
  // repeated product fails in readEvent(), at the second putLazy. Bad product bytes fail only when
  // the analyzer asks for the product, as the source rebuilds it lazily. "record changed" keeps
  // the size at 2 bytes and alters one value, so a comparison of sizes alone would not pass.
  Case const cases[] = {
      {"truncated header", cat({list, Bytes(goodEvent.begin(), goodEvent.begin() + 7)}),
       "the connection ended in the middle of a frame header (7 more bytes came)"},
      {"truncated payload", cat({list, Bytes(goodEvent.begin(), goodEvent.end() - 5)}),
       "the connection ended in the middle of a frame's payload"},
      {"oversized length", cat({list, rawHeader(kFrameMagic, 2, (1ull << 30) + 1)}),
       "event frame of 1073741825 bytes, more than 1073741824"},
      {"wrong type", cat({list, rawHeader(kFrameMagic, 7, 0)}), "frame of unknown type 7"},
      {"wrong magic", cat({list, rawHeader(0x50545448, 2, 0)}), "not an event stream frame"},
      {"bad event bytes", cat({list, streamtest::frame(2, Bytes(24, 0xAB))}),
       "not an event message"},
      {"event before the list", goodEvent, "the first frame is an event, not the product list"},
      {"no list", {}, "the server closed the connection before the product list"},
      {"bad product list", tooManyProducts, "4097 products, more than 4096"},
      {"product listed twice",
       streamtest::productsFrame({fragmentProduct("V1720"), fragmentProduct("V1720")}),
       "the product list cannot be declared"},
      {"invalid event ID",
       cat({list,
            eventWith(art::EventID(1, 1, 0xFFFFFFFF), {{fragmentProduct("V1720"), fragments}})}),
       "an event with the invalid ID"},
      {"product twice in an event",
       cat({list, eventWith(art::EventID(1, 1, 1), {{fragmentProduct("V1720"), fragments},
                                                    {fragmentProduct("V1720"), fragments}})}),
       "event run: 1 subRun: 1 event: 1: product std::vector<artdaq::Fragment> "
       "'daq:V1720:DAQ' is already present"},
      {"bad records frame", cat({streamtest::frame(3, {0x01, 0x04, 0, 0}), list}),
       "1025 file records, more than 1024"},
      {"oversized records frame",
       cat({list, rawHeader(kFrameMagic, 3, tarn::stream::kMaxRecordListBytes + 1)}),
       "file records frame of"},
      {"record changed",
       cat({streamtest::recordsFrame({record("r", {1, 2})}), list, goodEvent,
            streamtest::recordsFrame({record("r", {1, 3})})}),
       "file record 'r' (2 bytes) differs from the one of that name this job already holds"},
      {"too many records", manyRecords,
       "file record 'r1024' takes the stream's records past 1024 records"},
      {"bad product bytes",
       cat({list, eventWith(art::EventID(1, 1, 1), {{fragmentProduct("V1720"), {1, 2, 3}}})}),
       "std::vector<artdaq::Fragment> 'daq:V1720:DAQ'"},
  };
  for (auto const& c : cases) {
    streamtest::RawServer server(c.bytes);
    JobResult const r = runJob(job(server.port()));
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
    // The prefix and the case's own text are looked for separately, because an event ID or a
    // product may stand between them.
    std::string const where = "event stream 127.0.0.1:" + std::to_string(server.port()) + ": ";
    EXPECT_NE(r.err.find("art: TarnDaqMonitorInput: " + where), std::string::npos) << c.name << "\n"
                                                                                   << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.name << "\n" << r.err;
  }
}

TEST(TarnDaqMonitorInput, AFrameThatStallsEndsTheJob) {
  Bytes const list = streamtest::productsFrame({fragmentProduct("V1720")});
  Bytes const event = streamtest::frame(2, streamtest::encodeEvent(1, {"V1720"}));
  // 40 bytes are the 16 of the header and 24 of the payload, so the stall falls inside the
  // payload. The 20 s far exceeds the job's 0.3 s, so the frame timeout has to end the job, not a
  // closed connection.
  streamtest::RawServer server(cat({list, Bytes(event.begin(), event.begin() + 40)}), 20s);
  JobResult const r = runJob(job(server.port(), "frame_timeout_s: 0.3"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("event stream 127.0.0.1:" + std::to_string(server.port()) +
                       ": no data for 0.3 s in the middle of a frame's payload"),
            std::string::npos)
      << r.err;
}

}  // namespace
