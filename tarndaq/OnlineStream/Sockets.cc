/*
 * Wraps the socket calls of both ends of the stream. listenOn and connectTo turn a host and port
 * into socket addresses through resolve, then hold each new socket in an Fd, so every early return
 * or throw closes it. The server's sockets stay non-blocking; a client's socket is non-blocking
 * only while it connects, so that the wait can end at a deadline. listenOn reports failure by an
 * exception, connectTo by an invalid Fd and a reason.
 */
#include "tarndaq/OnlineStream/Sockets.hh"

#include "cetlib/exception.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tarn {
namespace stream {
namespace {

// Lets a unique_ptr free the whole list getaddrinfo allocated; the entries must not be used after
// that.
struct AddrInfoDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

AddrInfoPtr resolve(std::string const& host, int port, int flags, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int const rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    why = gai_strerror(rc);
    return nullptr;
  }
  return AddrInfoPtr(found);
}

bool setNonBlocking(int fd, bool on) {
  int const flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Never negative, since poll() takes a negative timeout as "wait for ever". A deadline already
// past gives 0, a single look without waiting, and the upper bound keeps the value within an int.
int millisUntil(std::chrono::steady_clock::time_point deadline) {
  auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits for a non-blocking connect to finish; 0 or the error.
int finishConnect(int fd, std::chrono::steady_clock::time_point deadline) {
  pollfd p{fd, POLLOUT, 0};
  int const n = ::poll(&p, 1, millisUntil(deadline));
  if (n == 0) return ETIMEDOUT;
  if (n < 0) return errno;
  // poll() reports the socket writable whether the connection succeeded or failed. SO_ERROR tells
  // which: 0 for success, otherwise the error.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor and then take back -1. Releasing `o`
  // leaves exactly one owner to close it.
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second reset(), or the destructor after one, do nothing. Closing the same number twice
  // could hit a descriptor opened in between.
  fd_ = -1;
}

std::string describe(std::string const& host, int port) {
  // Only an IPv6 address has a colon in it, and the brackets keep its colons apart from the
  // port's: host "a::b" and port 80 give "[a::b]:80".
  bool const v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Fd listenOn(std::string const& host, int port) {
  std::string const where = describe(host, port);
  if (port < 0 || port > 65535)
    throw cet::exception("EventStreamServer")
        << "cannot listen on " << where << ": the port must be between 0 and 65535";
  std::string why;
  // AI_NUMERICHOST makes a name such as "localhost" fail here instead of being looked up.
  AddrInfoPtr const ai = resolve(host, port, AI_NUMERICHOST | AI_PASSIVE, why);
  if (!ai)
    throw cet::exception("EventStreamServer")
        << "cannot listen on " << where << ": \"" << host
        << "\" is not a numeric IPv4 or IPv6 address (" << why << ")";
  Fd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid())
    throw cet::exception("EventStreamServer")
        << "cannot listen on " << where << ": socket() failed: " << std::strerror(errno);
  // Lets a restarted server bind its port while old connections to it are still in TIME_WAIT.
  int const on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd.get(), 16) != 0) {
    // Copied first, because building the message may change errno.
    int const err = errno;
    throw cet::exception("EventStreamServer")
        << "cannot listen on " << where << ": " << std::strerror(err)
        << (err == EADDRINUSE ? " (another process has the port)" : "");
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return -1;
}

std::string peerOf(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "?";
  // The numeric flags used below avoid a name lookup, which could block the caller.
  char host[NI_MAXHOST] = {};
  char serv[NI_MAXSERV] = {};
  if (getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return describe(host, std::atoi(serv));
}

Fd connectTo(std::string const& host, int port, std::chrono::steady_clock::time_point deadline,
             std::string& why) {
  AddrInfoPtr const ai = resolve(host, port, 0, why);
  if (!ai) return Fd();
  // The addresses are tried in order under one common deadline, so a slow first one leaves less
  // time for the others. `why` keeps the reason of the last failure.
  for (addrinfo const* a = ai.get(); a != nullptr; a = a->ai_next) {
    Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd.valid()) {
      why = std::strerror(errno);
      continue;
    }
    int err = ::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) err = finishConnect(fd.get(), deadline);
    // Back to blocking before the socket is handed out: StreamClient calls recv() between frames
    // without polling, and would take EAGAIN for an error.
    if (err == 0 && setNonBlocking(fd.get(), false)) return fd;
    why = std::strerror(err != 0 ? err : errno);
  }
  return Fd();
}

}  // namespace stream
}  // namespace tarn
