// StreamClient: the reading end of the live event stream (StreamFrame.hh),
// used by the TarnDaqMonitorInput source. It connects to an
// EventStreamServer, retrying until a deadline, and reads whole frames,
// treating the peer as hostile: every header is checked before its payload
// is read, a payload's memory grows only as its bytes arrive, and a frame
// whose bytes stop coming for longer than the frame timeout is an error.
// Between frames it waits as long as it takes (a DAQ between runs sends
// nothing).
#ifndef tarndaq_OnlineStream_StreamClient_hh
#define tarndaq_OnlineStream_StreamClient_hh

#include "cetlib/exception.h"
#include "tarndaq/OnlineStream/Sockets.hh"
#include "tarndaq/OnlineStream/StreamFrame.hh"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tarn {
namespace stream {

struct Frame {
  FrameType type = FrameType::Products;
  std::vector<unsigned char> payload;
};

class StreamClient {
 public:
  // Connects to host:port, trying again every 100 ms until connectTimeout has
  // passed. Throws cet::exception "TarnDaqMonitorInput" naming host:port and
  // the last reason when no connection could be made.
  StreamClient(std::string const& host, int port, std::chrono::milliseconds connectTimeout,
               std::chrono::milliseconds frameTimeout);

  // Reads the next frame into f; false when the server closed the
  // connection between frames. Throws cet::exception "TarnDaqMonitorInput"
  // naming host:port and what was wrong for a bad header (StreamFrame.hh's
  // checks), a connection that ends or fails inside a frame, or a frame that
  // stalls for longer than the frame timeout.
  bool next(Frame& f);

  // "host:port", for messages.
  std::string const& where() const { return where_; }

 private:
  // Reads exactly n bytes into p; false if the stream ended before the first
  // byte and endOk. Throws as next() does.
  bool readExactly(unsigned char* p, std::size_t n, bool endOk, std::string const& what);
  void waitReadable(std::string const& what);
  cet::exception fail() const;

  std::string where_;
  std::chrono::milliseconds frameTimeout_;
  Fd fd_;
};

}  // namespace stream
}  // namespace tarn

#endif
