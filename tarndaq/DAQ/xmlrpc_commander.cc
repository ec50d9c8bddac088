#include "tarndaq/DAQ/xmlrpc_commander.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/Commandable.hh"
#include "tarndaq/DAQ/ListenSocket.hh"
#include "tarndaq/DAQ/RemoteConfiguration.hh"

#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

#include <climits>
#include <cstdlib>
#include <exception>
#include <functional>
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

// One XML-RPC method whose answer is a string computed by `body`. `body`
// reads and checks the parameters first: a wrong parameter throws an
// xmlrpc_c::fault, which the registry returns as an XML-RPC fault.
class StringMethod : public xmlrpc_c::method {
 public:
  using Body = std::function<std::string(xmlrpc_c::paramList const&)>;

  StringMethod(std::string signature, std::string help, Body body) : body_(std::move(body)) {
    _signature = std::move(signature);
    _help = std::move(help);
  }

  void execute(xmlrpc_c::paramList const& params, xmlrpc_c::value* result) override {
    *result = xmlrpc_c::value_string(body_(params));
  }

 private:
  Body body_;
};

}  // namespace

struct xmlrpc_commander::Impl {
  Impl(int port, Commandable& c);

  void addMethods();
  void add(char const* name, char const* signature, char const* help, StringMethod::Body body);

  // A command with a FHiCL document: parsed here, then handed to `fire`.
  std::string configure(char const* method, std::string const& text,
                        bool (Commandable::*fire)(fhicl::ParameterSet const&));
  // Runs one command under the mutex; answers "Success" or the refusal.
  std::string command(char const* method, std::function<bool()> const& fire);

  Commandable& commandable_;
  std::mutex mutex_;
  ListenSocket socket_;
  xmlrpc_c::registry registry_;
  std::unique_ptr<xmlrpc_c::serverAbyss> server_;
};

xmlrpc_commander::Impl::Impl(int port, Commandable& c)
    : commandable_(c), socket_(listenAddress(), port) {
  addMethods();
  server_ = std::make_unique<xmlrpc_c::serverAbyss>(
      xmlrpc_c::serverAbyss::constrOpt().registryP(&registry_).socketFd(socket_.fd()));
  mf::LogInfo(category) << "listening on " << socket_.where();
}

void xmlrpc_commander::Impl::add(char const* name, char const* signature, char const* help,
                                 StringMethod::Body body) {
  registry_.addMethod(name, xmlrpc_c::methodPtr(new StringMethod(signature, help, std::move(body))));
}

std::string xmlrpc_commander::Impl::command(char const* method, std::function<bool()> const& fire) {
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = fire() ? std::string("Success") : commandable_.failure();
  }
  mf::LogInfo(category) << method << ": " << answer;
  return answer;
}

std::string xmlrpc_commander::Impl::configure(char const* method, std::string const& text,
                                              bool (Commandable::*fire)(fhicl::ParameterSet const&)) {
  fhicl::ParameterSet pset;
  try {
    pset = parseRemoteConfiguration(text);
  } catch (std::exception const& e) {
    std::string const answer =
        std::string(method) + ": the configuration was not accepted: " + e.what();
    mf::LogError(category) << answer;
    return answer;
  }
  return command(method, [&] { return (commandable_.*fire)(pset); });
}

void xmlrpc_commander::Impl::addMethods() {
  using P = xmlrpc_c::paramList;
  auto const configCommand = [this](char const* name,
                                    bool (Commandable::*fire)(fhicl::ParameterSet const&)) {
    add(name, "s:s", "takes a FHiCL document; answers \"Success\" or the reason for refusing",
        [this, name, fire](P const& p) {
          std::string const text = p.getString(0);
          p.verifyEnd(1);
          return configure(name, text, fire);
        });
  };
  auto const plainCommand = [this](char const* name, bool (Commandable::*fire)()) {
    add(name, "s:", "answers \"Success\" or the reason for refusing",
        [this, name, fire](P const& p) {
          p.verifyEnd(0);
          return command(name, [&] { return (commandable_.*fire)(); });
        });
  };

  configCommand("daq.init", &Commandable::initialize);
  configCommand("daq.soft_init", &Commandable::soft_initialize);
  configCommand("daq.reinit", &Commandable::reinitialize);
  add("daq.start", "s:i", "takes the run number; answers \"Success\" or the reason for refusing",
      [this](P const& p) {
        int const run = p.getInt(0, 0, INT_MAX);
        p.verifyEnd(1);
        art::RunID const id(static_cast<art::RunNumber_t>(run));
        return command("daq.start", [&] { return commandable_.start(id); });
      });
  plainCommand("daq.pause", &Commandable::pause);
  plainCommand("daq.resume", &Commandable::resume);
  plainCommand("daq.stop", &Commandable::stop);
  add("daq.shutdown", "s:", "answers \"Success\" or the reason for refusing; then the server stops",
      [this](P const& p) {
        p.verifyEnd(0);
        bool done = false;
        std::string const answer =
            command("daq.shutdown", [&] { return done = commandable_.shutdown(); });
        // The answer still goes out: the server finishes the calls under way
        // before run() returns.
        if (done) server_->terminate();
        return answer;
      });
  add("daq.status", "s:", "the current state's name", [this](P const& p) {
    p.verifyEnd(0);
    std::lock_guard<std::mutex> lock(mutex_);
    return commandable_.status();
  });
  add("daq.legal_commands", "s:", "the commands legal now, separated by spaces",
      [this](P const& p) {
        p.verifyEnd(0);
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        for (std::string const& c : commandable_.legal_commands()) out += (out.empty() ? "" : " ") + c;
        return out;
      });
  add("daq.report", "s:", "the application's one-line report", [this](P const& p) {
    p.verifyEnd(0);
    std::lock_guard<std::mutex> lock(mutex_);
    return commandable_.report();
  });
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

xmlrpc_commander::~xmlrpc_commander() = default;

void xmlrpc_commander::run() {
  impl_->server_->run();
  mf::LogInfo(category) << "command server stopped";
}

}  // namespace tarn
