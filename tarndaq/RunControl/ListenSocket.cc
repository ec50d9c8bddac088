/*
 * Turns a numeric address and a port into a bound TCP descriptor, or throws with the target named
 * in the text. The constructor checks the port, resolves the address, creates the socket and binds
 * it, and a failure at any step leaves no descriptor open. It does not call listen(), which is
 * left to the user of fd().
 */
#include "tarndaq/RunControl/ListenSocket.hh"

#include "cetlib/exception.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarn {

namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

std::string describe(std::string const& address, int port) {
  // Only IPv6 addresses contain a colon: "::1" with port 5300 becomes "[::1]:5300".
  bool const v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

AddrInfoPtr resolveNumeric(std::string const& address, int port, std::string const& where) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST makes a name such as "localhost" fail at once instead of starting a lookup.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  int const rc = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    throw cet::exception("ListenSocket")
        << "cannot listen on " << where << ": \"" << address
        << "\" is not a numeric IPv4 or IPv6 address (" << gai_strerror(rc) << ")";
  }
  return AddrInfoPtr(found);
}

}  // namespace

ListenSocket::ListenSocket(std::string const& address, int port) : where_(describe(address, port)) {
  if (port < 1 || port > 65535) {
    throw cet::exception("ListenSocket")
        << "cannot listen on " << where_ << ": the port must be between 1 and 65535";
  }
  AddrInfoPtr const ai = resolveNumeric(address, port, where_);
  // SOCK_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
  // port.
  fd_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd_ < 0) {
    throw cet::exception("ListenSocket")
        << "cannot listen on " << where_ << ": socket() failed: " << std::strerror(errno);
  }
  // The option must be set before bind to have an effect on it.
  int const on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd_, ai->ai_addr, ai->ai_addrlen) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    // errno is saved first because close may overwrite it.
    int const err = errno;
    ::close(fd_);
    fd_ = -1;
    throw cet::exception("ListenSocket")
        << "cannot listen on " << where_ << ": " << std::strerror(err)
        << (err == EADDRINUSE ? " (another process has the port)" : "");
  }
}

ListenSocket::~ListenSocket() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarn
