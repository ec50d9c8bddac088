// The TCP plumbing of the event stream: an owned descriptor, the server's
// listening socket on one numeric local address, and the client's connection
// attempt bounded in time.
#ifndef tarndaq_OnlineStream_Sockets_hh
#define tarndaq_OnlineStream_Sockets_hh

#include <chrono>
#include <string>

namespace tarn {
namespace stream {

// A descriptor, closed when the object dies.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(Fd const&) = delete;
  Fd& operator=(Fd const&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int const fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// "host:port", or "[host]:port" for an IPv6 address, for messages.
std::string describe(std::string const& host, int port);

// A non-blocking socket listening on the numeric IPv4 or IPv6 address `host`
// and `port` (0: a free port). Throws cet::exception "EventStreamServer"
// naming the address and port when the address is not numeric or not local,
// the port is out of range or taken.
Fd listenOn(std::string const& host, int port);

// The local port a socket is bound to.
int boundPort(int fd);

// "address:port" of the peer of a connected socket ("?" when unknown).
std::string peerOf(int fd);

// One attempt to connect to host:port (a name or a numeric address), giving
// up at `deadline`. A connected blocking socket, or an invalid Fd with the
// reason in `why`. Throws nothing.
Fd connectTo(std::string const& host, int port, std::chrono::steady_clock::time_point deadline,
             std::string& why);

}  // namespace stream
}  // namespace tarn

#endif
