// ListenSocket: a TCP socket bound to one local address and port, for a
// server that is handed the bound descriptor. It owns the descriptor and
// closes it when destroyed; the server using it must be gone by then.
#ifndef tarndaq_RunControl_ListenSocket_hh
#define tarndaq_RunControl_ListenSocket_hh

#include <string>

namespace tarn {

class ListenSocket {
 public:
  // Binds `address` (a numeric IPv4 or IPv6 address) and `port` (1 to 65535),
  // with address reuse so that a restarted process gets its port back at
  // once. Throws cet::exception "ListenSocket" naming address and port when
  // the port is out of range, the address is not numeric or not local, or
  // the port is taken.
  ListenSocket(std::string const& address, int port);
  ListenSocket(ListenSocket const&) = delete;
  ListenSocket& operator=(ListenSocket const&) = delete;
  ~ListenSocket();

  // The bound descriptor.
  int fd() const { return fd_; }
  // "address:port" ("[address]:port" for IPv6), for messages.
  std::string const& where() const { return where_; }

 private:
  int fd_ = -1;
  std::string where_;
};

}  // namespace tarn

#endif
