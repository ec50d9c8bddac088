#include "tarndaq/DaqControl/HttpPost.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarn {

namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed on destruction.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd const&) = delete;
  Fd& operator=(Fd const&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string endpointOf(HttpTarget const& t) {
  bool const ipv6 = t.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + t.host + "]" : t.host) + ":" + std::to_string(t.port);
}

[[noreturn]] void callError(HttpTarget const& t, std::string const& what) {
  throw cet::exception("RunControlCall") << what << " (" << endpointOf(t) << ")";
}

int msLeft(Clock::time_point deadline) {
  auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is ready for `events`; false when the deadline passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int const n = ::poll(&p, 1, msLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A connected socket to one resolved address, or -1 with `reason` set.
int connectOne(addrinfo const& a, Clock::time_point deadline, std::string& reason) {
  int const fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return fd;
  int err = errno;
  if (err == EINPROGRESS) {
    if (!waitFor(fd, POLLOUT, deadline)) {
      err = ETIMEDOUT;
    } else {
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    if (err == 0) return fd;
  }
  reason = std::strerror(err);
  ::close(fd);
  return -1;
}

int connectTo(HttpTarget const& t, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string const service = std::to_string(t.port);
  int const rc = ::getaddrinfo(t.host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0)
    throw cet::exception("Unreachable")
        << "cannot resolve " << t.host << ": " << ::gai_strerror(rc);
  Clock::time_point const deadline = Clock::now() + timeout;
  std::string reason = "no address";
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = connectOne(*a, deadline, reason);
  ::freeaddrinfo(found);
  if (fd < 0)
    throw cet::exception("Unreachable") << "cannot connect to " << endpointOf(t) << ": " << reason;
  return fd;
}

void sendAll(HttpTarget const& t, int fd, std::string const& data, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t const n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!waitFor(fd, POLLOUT, deadline)) callError(t, "timed out sending the request");
    } else {
      callError(t, std::string("sending the request failed: ") + std::strerror(errno));
    }
  }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// What the head of an answer says about its body.
struct Head {
  int status = 0;
  std::optional<std::size_t> contentLength;
  bool chunked = false;
};

Head parseHead(HttpTarget const& t, std::string_view head, std::size_t maxBytes) {
  Head h;
  std::size_t const eol = head.find("\r\n");
  std::string_view const statusLine = head.substr(0, eol);
  if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ')
    callError(t, "the answer is not HTTP");
  std::string_view const code = statusLine.substr(9, 3);
  for (char c : code)
    if (c < '0' || c > '9') callError(t, "the answer is not HTTP");
  h.status = std::stoi(std::string(code));
  std::size_t pos = eol == std::string_view::npos ? head.size() : eol + 2;
  while (pos < head.size()) {
    std::size_t const end = std::min(head.find("\r\n", pos), head.size());
    std::string_view const line = head.substr(pos, end - pos);
    pos = end + 2;
    std::size_t const colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view const name = trim(line.substr(0, colon));
    std::string_view const value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "Transfer-Encoding") && !equalsNoCase(value, "identity"))
      h.chunked = true;
    if (equalsNoCase(name, "Content-Length")) {
      std::size_t n = 0;
      if (value.empty() || value.size() > 10) callError(t, "bad Content-Length");
      for (char c : value) {
        if (c < '0' || c > '9') callError(t, "bad Content-Length");
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (n > maxBytes)
        callError(t, "the answer is larger than " + std::to_string(maxBytes) + " bytes");
      h.contentLength = n;
    }
  }
  return h;
}

// Reads the whole answer: up to the end of its Content-Length, or to the
// end of the connection when it has none.
std::string readAnswer(HttpTarget const& t, int fd, HttpLimits const& limits,
                       Clock::time_point deadline) {
  std::string data;
  std::optional<std::size_t> bodyStart;
  std::optional<Head> head;
  char buffer[16384];
  for (;;) {
    if (head && head->contentLength && data.size() >= *bodyStart + *head->contentLength) break;
    if (!waitFor(fd, POLLIN, deadline)) callError(t, "no complete answer within the time limit");
    ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      callError(t, std::string("reading the answer failed: ") + std::strerror(errno));
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > limits.maxAnswerBytes)
      callError(t, "the answer is larger than " + std::to_string(limits.maxAnswerBytes) + " bytes");
    data.append(buffer, static_cast<std::size_t>(n));
    if (!head) {
      std::size_t const end = data.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      head = parseHead(t, std::string_view(data).substr(0, end), limits.maxAnswerBytes);
      bodyStart = end + 4;
      if (head->chunked) callError(t, "chunked answers are not supported");
    }
  }
  if (!head)
    callError(t, data.empty() ? "the connection closed without an answer"
                              : "the answer ended inside its head");
  std::string body = data.substr(*bodyStart);
  if (head->contentLength) {
    if (body.size() < *head->contentLength) callError(t, "the answer was cut short");
    body.resize(*head->contentLength);
  }
  if (head->status != 200)
    callError(t, "HTTP " + std::to_string(head->status) + ": " + body.substr(0, 200));
  return body;
}

}  // namespace

std::string httpPost(HttpTarget const& target, std::string const& body, HttpLimits const& limits) {
  Fd const fd(connectTo(target, limits.connectTimeout));
  Clock::time_point const deadline = Clock::now() + limits.answerTimeout;
  std::string request = "POST " + target.path + " HTTP/1.1\r\nHost: " + endpointOf(target) +
                        "\r\nUser-Agent: daqctl\r\nContent-Type: text/xml\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  request += body;
  sendAll(target, fd.get(), request, deadline);
  return readAnswer(target, fd.get(), limits, deadline);
}

}  // namespace tarn
