// EventStreamServer: serves the events an aggregator receives, live, to
// monitoring jobs (the TarnDaqMonitorInput source) over TCP, without ever
// holding the DAQ back: offer() only queues pointers, and a thread of the
// server's own writes to the clients.
//
// Each client has a bounded queue (events and bytes, ClientQueue.hh); a
// client whose queue is full misses the event, which is counted for it and
// in total. With a prescale N only the 1st, (N+1)th, (2N+1)th, ... offered
// event is served (one count for all clients). A client gets the current
// product list as its first frame, and again when the list changes; it is
// served only the events offered after it was given a list. File records
// (the code tables the events' compressed products were coded with) go to
// every client: all known ones first, before the product list, and each one
// added later once, before the events offered after it. The framing is in
// StreamFrame.hh.
//
// The server listens on 127.0.0.1 unless the settings or the environment
// variable TARNDAQ_STREAM_HOST name another local numeric address ("0.0.0.0"
// for every interface): anyone who can reach the port sees the events. At
// most maxClients are served at once; more are closed at once, with a log
// line. What clients send is read and thrown away.
#ifndef tarndaq_OnlineStream_EventStreamServer_hh
#define tarndaq_OnlineStream_EventStreamServer_hh

#include "art/Persistency/Provenance/ProductDescription.h"
#include "tarndaq/OnlineStream/StreamFrame.hh"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

struct EventStreamSettings {
  // Local numeric address to listen on; empty: TARNDAQ_STREAM_HOST, or
  // 127.0.0.1 when that is unset or empty.
  std::string host;
  // Serve every prescale-th offered event (at least 1).
  unsigned prescale = 1;
  // Clients served at once (at least 1).
  std::size_t maxClients = 8;
  // Bounds of each client's queue (at least 1 event and 1 byte); an event
  // always fits an empty queue.
  std::size_t queueEvents = 16;
  std::size_t queueBytes = std::size_t{256} << 20;
};

struct EventStreamCounters {
  std::uint64_t clientsConnected = 0;  // now
  std::uint64_t clientsRefused = 0;    // over the limit, since the start
  std::uint64_t eventsOffered = 0;     // offer() calls
  std::uint64_t eventsServed = 0;      // event frames sent whole, summed over clients
  std::uint64_t eventsDropped = 0;     // events clients missed, summed over clients
};

struct EventStreamClient {
  std::string peer;  // "address:port"
  std::uint64_t served = 0;
  std::uint64_t dropped = 0;
  std::size_t queuedEvents = 0;
  std::size_t queuedBytes = 0;
};

class EventStreamServer {
 public:
  using Message = std::shared_ptr<std::vector<unsigned char> const>;

  // Listens on the settings' address and `port` (0: a free one, see port())
  // and starts the server's thread. Throws cet::exception
  // "EventStreamServer" naming the address and port when the settings are
  // out of range, the address is not a local numeric one or the port is
  // taken, or the thread cannot start.
  EventStreamServer(int port, EventStreamSettings settings = {});
  // stop(0).
  ~EventStreamServer();
  EventStreamServer(EventStreamServer const&) = delete;
  EventStreamServer& operator=(EventStreamServer const&) = delete;

  // Offers one encoded event (transport::encode) to every client; never
  // waits for a client. Ignored after stop(). Throws cet::exception
  // "EventStreamServer" when the message is null or longer than
  // transport::kMaxEventBytes.
  void offer(Message message);

  // Sets the products the events will carry, sent to every client now
  // (unless the list is the one already sent) and to each new client first.
  // Throws cet::exception "StreamFormat" when the list breaks the limits of
  // the product-list frame (StreamFrame.hh).
  void setProducts(std::vector<art::ProductDescription> const& products);

  // Adds file records (e.g. art::FileRecords::instance().since(0)): those not
  // known yet are sent to every client now, in one frame, and with all the
  // others to each new client first. Records already known with the same
  // bytes are ignored. Throws cet::exception "EventStreamServer" naming the
  // record when one of a known name holds other bytes, and "StreamFormat"
  // when the records known would break the limits of the records frame
  // (StreamFrame.hh); in both cases none of these records is added.
  void addRecords(std::vector<std::shared_ptr<stream::Record const>> const& records);

  // Stops accepting clients, gives the clients up to `drain` to receive what
  // is queued for them, then closes every connection (at a frame boundary
  // for those that got everything) and ends the thread. Events still queued
  // then count as dropped. Later calls do nothing. Throws nothing.
  void stop(std::chrono::milliseconds drain = std::chrono::milliseconds(0));

  // The port listened on.
  int port() const;
  // "address:port" listened on, for messages.
  std::string const& where() const;
  EventStreamCounters counters() const;
  // The clients connected now.
  std::vector<EventStreamClient> clients() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn

#endif
