// The HTTP client against a scripted server on 127.0.0.1: what the request
// carries (the headers the run-control guard checks), and answers that are
// refused, oversized, silent, cut short, chunked or not HTTP at all, each
// ending in an error naming it within the set time.
#include "tarndaq/DaqControl/HttpPost.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Accepts one connection, reads one request, then lets `reply` write to it.
class ScriptedServer {
 public:
  using Reply = std::function<void(int fd)>;

  explicit ScriptedServer(Reply reply) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 1) != 0)
      throw std::runtime_error("cannot listen");
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, reply] { serve(reply); });
  }
  ~ScriptedServer() {
    thread_.join();
    ::close(listen_);
  }
  std::uint16_t port() const { return port_; }
  std::string const& request() const { return request_; }  // after the call

 private:
  void serve(Reply const& reply) {
    int const fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    char buf[4096];
    while (request_.find("</methodCall>") == std::string::npos) {
      ssize_t const n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<std::size_t>(n));
    }
    reply(fd);
    ::close(fd);
  }

  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::string request_;
  std::thread thread_;
};

void sendText(int fd, std::string const& s) {
  ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
}

std::string const kBody = "<methodCall><methodName>daq.status</methodName></methodCall>";

tarn::HttpLimits quick() {
  tarn::HttpLimits l;
  l.connectTimeout = 2s;
  l.answerTimeout = 300ms;
  l.maxAnswerBytes = 64 * 1024;
  return l;
}

TEST(HttpPost, RequestCarriesWhatTheGuardChecks) {
  ScriptedServer server([](int fd) {
    sendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\ncontent-length: 5\r\n\r\nhello");
  });
  EXPECT_EQ(tarn::httpPost({"127.0.0.1", server.port(), "/RPC2"}, kBody, quick()), "hello");
  std::string const& r = server.request();
  std::string const head = r.substr(0, r.find("\r\n\r\n"));
  EXPECT_EQ(head.rfind("POST /RPC2 HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
            std::string::npos);
  EXPECT_NE(head.find("\r\nContent-Type: text/xml\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(kBody.size())), std::string::npos);
  EXPECT_EQ(head.find("Origin"), std::string::npos);
  EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), kBody);
}

TEST(HttpPost, AnswerWithoutLengthReadToTheEnd) {
  ScriptedServer server([](int fd) { sendText(fd, "HTTP/1.0 200 OK\r\n\r\nall of it"); });
  EXPECT_EQ(tarn::httpPost({"127.0.0.1", server.port(), "/RPC2"}, kBody, quick()), "all of it");
}

TEST(HttpPost, BadAnswers) {
  struct Case {
    char const* what;
    ScriptedServer::Reply reply;
    char const* words;
  };
  std::vector<Case> const cases{
      {"refused",
       [](int fd) {
         sendText(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nno \x1b thanks");
       },
       "HTTP 403: no \x1b th"},
      {"flood",
       [](int fd) {
         sendText(fd, "HTTP/1.1 200 OK\r\n\r\n");
         std::string const chunk(8192, 'x');
         for (int i = 0; i < 64; ++i) sendText(fd, chunk);
       },
       "larger than 65536 bytes"},
      {"endless head",
       [](int fd) {
         std::string const chunk(8192, 'h');
         for (int i = 0; i < 64; ++i) sendText(fd, chunk);
       },
       "larger than 65536 bytes"},
      {"length beyond the limit",
       [](int fd) { sendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n"); },
       "larger than 65536 bytes"},
      {"silent", [](int) { std::this_thread::sleep_for(2500ms); }, "within the time limit"},
      {"cut short",
       [](int fd) { sendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"); },
       "cut short"},
      {"closed at once", [](int) {}, "closed without an answer"},
      {"not HTTP", [](int fd) { sendText(fd, "SSH-2.0-OpenSSH\r\n\r\n"); }, "not HTTP"},
      {"chunked",
       [](int fd) {
         sendText(fd,
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
       },
       "chunked"},
      {"bad length", [](int fd) { sendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"); },
       "bad Content-Length"},
  };
  for (Case const& c : cases) {
    ScriptedServer server(c.reply);
    auto const begin = std::chrono::steady_clock::now();
    try {
      tarn::httpPost({"127.0.0.1", server.port(), "/RPC2"}, kBody, quick());
      ADD_FAILURE() << c.what << ": no exception";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "RunControlCall") << c.what;
      EXPECT_NE(e.explain_self().find(c.words), std::string::npos)
          << c.what << ": " << e.explain_self();
      EXPECT_NE(e.explain_self().find("127.0.0.1:" + std::to_string(server.port())),
                std::string::npos)
          << c.what;
    }
    // The deadline, not the server, ends a silent answer.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2400ms) << c.what;
  }
}

TEST(HttpPost, NobodyListening) {
  std::uint16_t port = 0;
  {
    ScriptedServer gone([](int) {});
    port = gone.port();
    // Connect once so that the server's thread ends; then the port is closed.
    try {
      tarn::httpPost({"127.0.0.1", port, "/RPC2"}, kBody, quick());
    } catch (cet::exception const&) {
    }
  }
  try {
    tarn::httpPost({"127.0.0.1", port, "/RPC2"}, kBody, quick());
    FAIL() << "no exception";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "Unreachable");
    EXPECT_EQ(e.explain_self(),
              "cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
  }
}

}  // namespace
