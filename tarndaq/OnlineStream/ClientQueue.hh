// ClientQueue: the frames waiting to be sent to one client of the
// EventStreamServer, bounded in events and in bytes so that a slow or stuck
// client costs a fixed amount of memory. An event that does not fit is not
// queued (the client misses it, and the miss is counted); a product list
// always fits, and a list waiting behind the last event is replaced by a
// newer one, so the queue holds at most one list per queued event, plus one.
// A records frame always fits and is never replaced: each one carries
// records the client has not had (their number and size are bounded by the
// server, StreamFrame.hh).
//
// Frames are shared between the queues of all clients: queuing one copies a
// pointer, never the event. The queue does no locking; its owner does.
#ifndef tarndaq_OnlineStream_ClientQueue_hh
#define tarndaq_OnlineStream_ClientQueue_hh

#include "tarndaq/OnlineStream/StreamFrame.hh"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace tarn {
namespace stream {

// A frame ready to send: its header and its payload, shared.
struct OutgoingFrame {
  FrameType type;
  std::array<unsigned char, kHeaderBytes> header;
  std::shared_ptr<std::vector<unsigned char> const> payload;
  std::size_t size() const { return kHeaderBytes + payload->size(); }
};

// Makes the frame of a payload. Throws cet::exception "StreamFormat" when the
// payload is null or longer than its type allows.
std::shared_ptr<OutgoingFrame const> makeFrame(
    FrameType type, std::shared_ptr<std::vector<unsigned char> const> payload);

class ClientQueue {
 public:
  // At most maxEvents event frames and maxBytes bytes of them (at least one
  // event is always accepted into an empty queue, whatever its size).
  ClientQueue(std::size_t maxEvents, std::size_t maxBytes);

  // Queues an event frame; false (and one more miss counted) when the queue
  // is full. Throws nothing.
  bool pushEvent(std::shared_ptr<OutgoingFrame const> f);
  // Queues a product list; it replaces a list not yet started that no event
  // follows, since only the latest one matters. Throws nothing.
  void pushProducts(std::shared_ptr<OutgoingFrame const> f);
  // Queues a records frame at the back, after every frame queued so far.
  // Throws nothing.
  void pushRecords(std::shared_ptr<OutgoingFrame const> f);

  // The frame being sent, or null when the queue is empty; marks it started.
  std::shared_ptr<OutgoingFrame const> front();
  // Removes the front frame once it is sent whole; counts a served event.
  void popFront();
  // Counts every queued event as missed (the client is going away).
  void dropAll();

  bool empty() const { return frames_.empty(); }
  std::size_t events() const { return events_; }
  std::size_t bytes() const { return bytes_; }
  std::uint64_t served() const { return served_; }
  std::uint64_t missed() const { return missed_; }

 private:
  std::size_t maxEvents_;
  std::size_t maxBytes_;
  std::deque<std::shared_ptr<OutgoingFrame const>> frames_;
  bool frontStarted_ = false;
  std::size_t events_ = 0;
  std::size_t bytes_ = 0;
  std::uint64_t served_ = 0;
  std::uint64_t missed_ = 0;
};

}  // namespace stream
}  // namespace tarn

#endif
