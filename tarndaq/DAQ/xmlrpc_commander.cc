/*
 * Ties a listening socket, a method registry and an Abyss HTTP server together behind the
 * commander. Construction opens the socket, registers the command methods and then creates the
 * server on both; run() hands the calling thread to the server until a command terminates it.
 */
#include "tarndaq/DAQ/xmlrpc_commander.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/CommandMethods.hh"
#include "tarndaq/DAQ/Commandable.hh"
#include "tarndaq/DAQ/ListenSocket.hh"

#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace tarn {

namespace {

char const* const category = "xmlrpc_commander";

// The local address to listen on: loopback unless the environment says.
std::string listenAddress() {
  char const* env = std::getenv("TARNDAQ_XMLRPC_ADDRESS");
  return (env != nullptr && *env != '\0') ? std::string(env) : std::string("127.0.0.1");
}

}  // namespace

// Members are destroyed in reverse order, so server_ goes first, while the registry and socket it
// was given still exist.
struct xmlrpc_commander::Impl {
  Impl(int port, Commandable& c);

  Commandable& commandable_;
  std::mutex mutex_;
  ListenSocket socket_;
  xmlrpc_c::registry registry_;
  std::unique_ptr<xmlrpc_c::serverAbyss> server_;
};

xmlrpc_commander::Impl::Impl(int port, Commandable& c)
    : commandable_(c), socket_(listenAddress(), port) {
  // The callback captures this and looks up server_ when it is called, which is why it can be
  // registered before the server is created.
  addCommandMethods(registry_, commandable_, mutex_, [this] { server_->terminate(); });
  server_ = std::make_unique<xmlrpc_c::serverAbyss>(
      xmlrpc_c::serverAbyss::constrOpt().registryP(&registry_).socketFd(socket_.fd()));
  mf::LogInfo(category) << "listening on " << socket_.where();
}

xmlrpc_commander::xmlrpc_commander(int port, Commandable& commandable) {
  try {
    impl_ = std::make_unique<Impl>(port, commandable);
  } catch (cet::exception const& e) {
    throw cet::exception("xmlrpc_commander") << e.explain_self();
  } catch (std::exception const& e) {
    throw cet::exception("xmlrpc_commander") << "cannot start the command server on port "
                                             << port << ": " << e.what();
  }
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
xmlrpc_commander::~xmlrpc_commander() = default;

void xmlrpc_commander::run() {
  impl_->server_->run();
  mf::LogInfo(category) << "command server stopped";
}

}  // namespace tarn
