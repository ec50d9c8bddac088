#include "tarndaq/RunControl/CommandMethods.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/RunControl/Commandable.hh"
#include "tarndaq/RunControl/RemoteConfiguration.hh"

#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace tarn {

namespace {

char const* const category = "xmlrpc_commander";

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

// An XML-RPC method without parameters whose answer is the struct of the
// application's metrics.
class MetricsMethod : public xmlrpc_c::method {
 public:
  using Body = std::function<std::vector<Metric>()>;

  explicit MetricsMethod(Body body) : body_(std::move(body)) {
    _signature = "S:";
    _help = "the application's metrics: a struct of named ints, doubles and strings";
  }

  void execute(xmlrpc_c::paramList const& params, xmlrpc_c::value* result) override;

 private:
  Body body_;
};

// One metric's XML-RPC value. Counts that fit in 32 bits go as <i4>, larger
// ones as <i8> (an extension that xmlrpc-c and Python's xmlrpc.client both
// read); doubles that are not finite, which XML-RPC cannot carry, go as the
// strings "nan", "inf" and "-inf".
xmlrpc_c::value metricValue(Metric const& m) {
  return std::visit(
      [](auto const& v) -> xmlrpc_c::value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          if (v >= INT_MIN && v <= INT_MAX) return xmlrpc_c::value_int(static_cast<int>(v));
          return xmlrpc_c::value_i8(v);
        } else if constexpr (std::is_same_v<T, double>) {
          if (std::isnan(v)) return xmlrpc_c::value_string("nan");
          if (std::isinf(v)) return xmlrpc_c::value_string(v > 0 ? "inf" : "-inf");
          return xmlrpc_c::value_double(v);
        } else {
          return xmlrpc_c::value_string(v);
        }
      },
      m.value);
}

void MetricsMethod::execute(xmlrpc_c::paramList const& params, xmlrpc_c::value* result) {
  params.verifyEnd(0);
  std::vector<Metric> metrics;
  try {
    metrics = body_();
  } catch (std::exception const& e) {
    throw xmlrpc_c::fault(std::string("daq.metrics: ") + e.what(), xmlrpc_c::fault::CODE_INTERNAL);
  }
  std::map<std::string, xmlrpc_c::value> members;
  // A name given twice keeps its first value.
  for (Metric const& m : metrics) members.emplace(m.name, metricValue(m));
  *result = xmlrpc_c::value_struct(members);
}

// The methods of one registry, bound to their Commandable and mutex. Every
// method body holds a shared pointer to it, so it lives as long as the
// registry's methods.
class Methods : public std::enable_shared_from_this<Methods> {
 public:
  Methods(xmlrpc_c::registry& r, Commandable& c, std::mutex& m, std::function<void()> on_shutdown)
      : registry_(r), commandable_(c), mutex_(m), on_shutdown_(std::move(on_shutdown)) {}

  void addAll();

 private:
  void add(char const* name, char const* signature, char const* help, StringMethod::Body body) {
    registry_.addMethod(name,
                        xmlrpc_c::methodPtr(new StringMethod(signature, help, std::move(body))));
  }
  // Runs one command under the mutex; answers "Success" or the refusal.
  std::string command(char const* method, std::function<bool()> const& fire);
  // A command with a FHiCL document: parsed here, then handed to `fire`.
  std::string configure(char const* method, std::string const& text,
                        bool (Commandable::*fire)(fhicl::ParameterSet const&));

  xmlrpc_c::registry& registry_;  // used while adding only
  Commandable& commandable_;
  std::mutex& mutex_;
  std::function<void()> on_shutdown_;
};

std::string Methods::command(char const* method, std::function<bool()> const& fire) {
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = fire() ? std::string("Success") : commandable_.failure();
  }
  mf::LogInfo(category) << method << ": " << answer;
  return answer;
}

std::string Methods::configure(char const* method, std::string const& text,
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

void Methods::addAll() {
  using P = xmlrpc_c::paramList;
  std::shared_ptr<Methods> const self = shared_from_this();
  auto const configCommand = [this, self](char const* name,
                                          bool (Commandable::*fire)(fhicl::ParameterSet const&)) {
    add(name, "s:s", "takes a FHiCL document; answers \"Success\" or the reason for refusing",
        [self, name, fire](P const& p) {
          std::string const text = p.getString(0);
          p.verifyEnd(1);
          return self->configure(name, text, fire);
        });
  };
  auto const plainCommand = [this, self](char const* name, bool (Commandable::*fire)()) {
    add(name, "s:", "answers \"Success\" or the reason for refusing",
        [self, name, fire](P const& p) {
          p.verifyEnd(0);
          return self->command(name, [&] { return (self->commandable_.*fire)(); });
        });
  };

  configCommand("daq.init", &Commandable::initialize);
  configCommand("daq.soft_init", &Commandable::soft_initialize);
  configCommand("daq.reinit", &Commandable::reinitialize);
  add("daq.start", "s:i", "takes the run number; answers \"Success\" or the reason for refusing",
      [self](P const& p) {
        int const run = p.getInt(0, 0, INT_MAX);
        p.verifyEnd(1);
        art::RunID const id(static_cast<art::RunNumber_t>(run));
        return self->command("daq.start", [&] { return self->commandable_.start(id); });
      });
  plainCommand("daq.pause", &Commandable::pause);
  plainCommand("daq.resume", &Commandable::resume);
  plainCommand("daq.stop", &Commandable::stop);
  add("daq.shutdown", "s:", "answers \"Success\" or the reason for refusing; then the server stops",
      [self](P const& p) {
        p.verifyEnd(0);
        bool done = false;
        std::string const answer =
            self->command("daq.shutdown", [&] { return done = self->commandable_.shutdown(); });
        // The answer still goes out: the server finishes the calls under way
        // before it stops.
        if (done && self->on_shutdown_) self->on_shutdown_();
        return answer;
      });
  add("daq.status", "s:", "the current state's name", [self](P const& p) {
    p.verifyEnd(0);
    std::lock_guard<std::mutex> lock(self->mutex_);
    return self->commandable_.status();
  });
  add("daq.legal_commands", "s:", "the commands legal now, separated by spaces",
      [self](P const& p) {
        p.verifyEnd(0);
        std::lock_guard<std::mutex> lock(self->mutex_);
        std::string out;
        for (std::string const& c : self->commandable_.legal_commands())
          out += (out.empty() ? "" : " ") + c;
        return out;
      });
  add("daq.report", "s:", "the application's one-line report", [self](P const& p) {
    p.verifyEnd(0);
    std::lock_guard<std::mutex> lock(self->mutex_);
    return self->commandable_.report();
  });
  registry_.addMethod("daq.metrics", xmlrpc_c::methodPtr(new MetricsMethod([self] {
                        std::lock_guard<std::mutex> lock(self->mutex_);
                        return self->commandable_.metrics();
                      })));
}

}  // namespace

void addCommandMethods(xmlrpc_c::registry& registry, Commandable& commandable, std::mutex& mutex,
                       std::function<void()> on_shutdown) {
  std::make_shared<Methods>(registry, commandable, mutex, std::move(on_shutdown))->addAll();
}

}  // namespace tarn
