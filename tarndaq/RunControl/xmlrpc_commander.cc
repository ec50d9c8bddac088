#include "tarndaq/RunControl/xmlrpc_commander.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/RunControl/CommandMethods.hh"
#include "tarndaq/RunControl/Commandable.hh"
#include "tarndaq/RunControl/HttpGuard.hh"
#include "tarndaq/RunControl/ListenSocket.hh"
#include "tarndaq/RunControl/RequestLimits.hh"
#include "tarndaq/RunControl/WorkerPool.hh"

#include <httplib.h>
#include <xmlrpc-c/registry.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace tarn {

namespace {

char const* const category = "xmlrpc_commander";

// Connections served at once: enough that run control stays answerable with
// kIdleClients idle or slow clients connected.
constexpr std::size_t kIdleClients = 64;
constexpr std::size_t kWorkers = kIdleClients + 8;
// Each worker's stack: the XML parser and the configuration parser recurse
// within their nesting limits, which need far less than this.
constexpr std::size_t kWorkerStackBytes = 8u << 20;
// A client that sends nothing for this long is dropped, between requests as
// well as within one.
constexpr time_t kIdleSeconds = 3;

// The local address to listen on: loopback unless the environment says.
std::string listenAddress() {
  char const* env = std::getenv("TARNDAQ_XMLRPC_ADDRESS");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string("127.0.0.1");
}

std::string machineName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::optional<std::string_view> header(httplib::Request const& req, char const* name) {
  auto const it = req.headers.find(name);
  if (it == req.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

}  // namespace

struct xmlrpc_commander::Impl {
  Impl(int port, Commandable& c);
  void configureServer();

  Commandable& commandable_;
  std::mutex mutex_;
  std::string address_;
  std::string where_;
  int listenFd_ = -1;  // the server's listening socket, owned by the server
  HttpGuard guard_;
  xmlrpc_c::registry registry_;
  httplib::Server http_;
};

xmlrpc_commander::Impl::Impl(int port, Commandable& c)
    : commandable_(c), address_(listenAddress()), guard_(address_, machineName()) {
  // The socket checks the address and port and says precisely why it cannot
  // listen; the server then binds the same address and port itself.
  where_ = ListenSocket(address_, port).where();
  addCommandMethods(registry_, commandable_, mutex_, [this] { http_.stop(); });
  configureServer();
  if (!http_.bind_to_port(address_, port)) {
    throw cet::exception("xmlrpc_commander") << "cannot listen on " << where_;
  }
  if (listenFd_ >= 0) ::listen(listenFd_, SOMAXCONN);
  mf::LogInfo(category) << "listening on " << where_;
}

void xmlrpc_commander::Impl::configureServer() {
  http_.new_task_queue = [] { return new WorkerPool(kWorkers, kWorkerStackBytes); };
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which
  // would let a second process take the port and half of the connections.
  // The library listens with a backlog of 5, so that clients connecting at
  // once (a run-control script starting up beside idle monitors) would wait
  // for SYN retransmissions, a second or more each. The socket is kept here
  // and its backlog raised once it listens.
  http_.set_socket_options([this](socket_t sock) {
    int const yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Answers go out at once: the library writes the header and the body
    // separately, and Nagle's algorithm would hold the body back until the
    // client's delayed acknowledgement (tens of milliseconds per call).
    // Accepted connections inherit the option.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    listenFd_ = sock;
  });
  http_.set_read_timeout(kIdleSeconds, 0);
  http_.set_write_timeout(kIdleSeconds, 0);
  http_.set_keep_alive_timeout(kIdleSeconds);
  http_.set_payload_max_length(kMaxRequestBytes);
  http_.set_pre_routing_handler([this](httplib::Request const& req, httplib::Response& res) {
    HttpRequestHead const head{req.method, header(req, "Host"), header(req, "Origin"),
                               header(req, "Content-Type"), header(req, "Content-Length")};
    std::optional<HttpRefusal> const refusal = guard_.check(head);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    mf::LogWarning(category) << "refused " << req.method << " request from " << req.remote_addr
                             << ": " << refusal->reason;
    res.status = refusal->status;
    res.set_content(refusal->reason + "\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  http_.Post("/RPC2", [this](httplib::Request const& req, httplib::Response& res) {
    res.set_content(processRequest(registry_, req.body), "text/xml");
  });
}

xmlrpc_commander::xmlrpc_commander(int port, Commandable& commandable) {
  try {
    impl_ = std::make_unique<Impl>(port, commandable);
  } catch (cet::exception const& e) {
    throw cet::exception("xmlrpc_commander") << e.explain_self();
  } catch (std::exception const& e) {
    throw cet::exception("xmlrpc_commander")
        << "cannot start the command server on port " << port << ": " << e.what();
  }
}

xmlrpc_commander::~xmlrpc_commander() = default;

void xmlrpc_commander::run() {
  impl_->http_.listen_after_bind();
  mf::LogInfo(category) << "command server stopped";
}

}  // namespace tarn
