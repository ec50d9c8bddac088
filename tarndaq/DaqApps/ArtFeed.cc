/*
 * Connects an art job running inside a DAQ process with the code around it, through two registries
 * keyed by name, one of feeds and one of sinks. The job's configuration carries the names, and the
 * module constructors look them up, so a feed or sink has to be registered before the job is made.
 * Events then go from the feed's queue through nextItem and readEvent into the framework, and the
 * output module passes what it keeps to its sink as EventMessages. One mutex guards both
 * registries; it is held for registry operations, not while events flow.
 */
#include "tarndaq/DaqApps/ArtFeed.hh"
#include "tarndaq/DaqApps/LinkedFileRecords.hh"

#include "art/Framework/Core/InputSource.h"
#include "art/Framework/Core/ModuleBase.h"
#include "art/Framework/Core/ModuleType.h"
#include "art/Framework/Core/OutputModule.h"
#include "art/Framework/Core/PluginFactory.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tarn {
namespace {

std::mutex registryMutex;
// A static inside the function is built on first use, so a registration cannot meet a map that is
// not constructed yet.
std::map<std::string, ArtFeed*>& feeds() {
  static std::map<std::string, ArtFeed*> m;
  return m;
}
std::map<std::string, EventSink>& sinks() {
  static std::map<std::string, EventSink> m;
  return m;
}

template <class Map, class Value>
void add(Map& map, std::string const& name, Value v, char const* what) {
  std::lock_guard<std::mutex> lock(registryMutex);
  // emplace leaves an existing entry as it is and returns false, so after the throw the first
  // registration still stands.
  if (!map.emplace(name, std::move(v)).second)
    throw cet::exception("LogicError") << what << " '" << name << "' is registered already";
}

template <class Map>
typename Map::mapped_type find(Map& map, std::string const& name, char const* what) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto const it = map.find(name);
  if (it == map.end())
    throw cet::exception("Configuration")
        << "no " << what << " named '" << name << "' in this process: the " << what
        << " exists only in a DAQ process's own art job";
  // Returned by value: a module keeps its own copy of the feed pointer or sink function.
  // Unregistering the name later does not reach that copy, so whatever it points to or captured
  // must outlive the module.
  return it->second;
}

// The source of a DAQ process's art job: the events of its feed.
class TarnDaqInput : public art::InputSource {
 public:
  TarnDaqInput(fhicl::ParameterSet const& ps, art::InputSourceDescription const& d)
      : InputSource(d), feed_(find(feeds(), ps.get<std::string>("feed"), "event feed")) {
    for (auto const& instance : feed_->madeInstances())
      produces<std::vector<artdaq::Fragment>>(instance, "daq");
    for (auto const& p : feed_->passedOn()) {
      declareProduct(p);
      // Each process name is kept once, in order of first appearance: products of processes A, A,
      // B give the history A, B.
      if (std::find(history_.begin(), history_.end(), p.processName) == history_.end())
        history_.push_back(p.processName);
    }
  }

  ItemType nextItem() override {
    while (!feed_->queue().finished()) {
      // An empty result means only that nothing came within 100 ms; the loop then asks again
      // whether the queue is finished, so a quiet feed does not end the job.
      if (auto e = feed_->queue().pop(std::chrono::milliseconds(100))) {
        next_ = std::move(*e);
        return IsEvent;
      }
    }
    return IsStop;
  }

  // Empties the event that nextItem parked in next_, so each call needs a nextItem that returned
  // IsEvent before it.
  std::unique_ptr<art::EventPrincipal> readEvent() override {
    auto ep = makeEventPrincipal(next_.id);
    for (auto& [instance, fragments] : next_.fragments)
      put(*ep, std::make_unique<std::vector<artdaq::Fragment>>(std::move(fragments)), instance,
          "daq");
    for (auto& p : next_.passedOn) {
      // The lambda shares ownership of the bytes and returns a copy on each call, so they stay
      // available after next_ is cleared below.
      auto bytes = std::make_shared<std::vector<unsigned char>>(std::move(p.bytes));
      ep->putLazyBytes(p.description, [bytes] { return *bytes; });
    }
    next_ = FeedEvent{};
    return ep;
  }

  std::vector<std::string> processHistory() const override { return history_; }

 private:
  ArtFeed* feed_;
  std::vector<std::string> history_;
  FeedEvent next_;
};

// The output module that hands the events of a DAQ process's art job on.
class TarnDaqEventSender : public art::OutputModule {
 public:
  explicit TarnDaqEventSender(fhicl::ParameterSet const& ps)
      : OutputModule(ps), sink_(find(sinks(), ps.get<std::string>("sink"), "event sink")) {}

  void beginJob() override {
    transport::EventMessage list;
    list.id = art::EventID(0, 0, 0);
    // Descriptions go out with empty byte vectors: this message announces products and carries no
    // data.
    for (auto const& d : keptProducts()) list.products.push_back({d, {}});
    appendFileRecords(list);
    sink_(list);
  }

  void write(art::EventPrincipal const& ep) override {
    transport::EventMessage m;
    m.id = ep.id();
    forEachKeptProductBytes(ep,
                            [&](art::ProductDescription const& d, std::vector<unsigned char> b) {
                              m.products.push_back({d, std::move(b)});
                            });
    // The sink runs inside write, so a sink that blocks holds up the job, and with it the emptying
    // of the feed's queue.
    sink_(m);
  }

 private:
  EventSink sink_;
};

art::InputSource* makeInput(fhicl::ParameterSet const& ps, art::InputSourceDescription const& d) {
  return new TarnDaqInput(ps, d);
}
art::ModuleBase* makeSender(fhicl::ParameterSet const& ps, art::ModuleDescription const& md) {
  // Has to be a named object: it then lives until the module's constructor has returned, where a
  // temporary would be gone before the next statement.
  art::detail::ModuleConstruction const construction(md);
  return new TarnDaqEventSender(ps);
}

}  // namespace

void registerFeed(std::string const& name, ArtFeed* feed) {
  add(feeds(), name, feed, "event feed");
}
void unregisterFeed(std::string const& name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  feeds().erase(name);
}
void registerSink(std::string const& name, EventSink sink) {
  add(sinks(), name, std::move(sink), "event sink");
}
void unregisterSink(std::string const& name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  sinks().erase(name);
}

void registerDaqPlugins() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so none goes on to make a job with
  // the plug-ins half registered.
  std::call_once(once, [] {
    art::registerBuiltinSource("TarnDaqInput", &makeInput);
    art::registerBuiltinModule("TarnDaqEventSender", art::ModuleType::OUTPUT, &makeSender);
  });
}

}  // namespace tarn
