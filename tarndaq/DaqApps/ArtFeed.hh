// ArtFeed: how a DAQ process hands events to the art job it runs in-process.
// The process fills the feed's queue; the job's source, the built-in
// "TarnDaqInput" (source: { module_type: TarnDaqInput feed: "<name>" }),
// takes the events from it until the feed is closed and empty.
//
// The products the source declares are set before the job is made: raw
// fragment vectors that this process makes (under the label "daq" with the
// board kinds as instances, as the event builders make them), and products
// of earlier processes that pass through as bytes (as the aggregators get
// them from the event builders; made by their dictionaries when asked for).
//
// The built-in output module "TarnDaqEventSender" (outputs: { x: {
// module_type: TarnDaqEventSender sink: "<name>" outputCommands: [...] } })
// hands every event it writes, as an EventMessage, to a sink registered
// under that name; before the first event it hands the sink the list of
// the products it keeps (a message whose event number is 0).
#ifndef tarndaq_DaqApps_ArtFeed_hh
#define tarndaq_DaqApps_ArtFeed_hh

#include "art/Persistency/Provenance/EventID.h"
#include "art/Persistency/Provenance/ProductDescription.h"
#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DaqApps/BoundedQueue.hh"
#include "tarndaq/Transport/EventMessage.hh"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

struct FeedEvent {
  art::EventID id;
  // Raw fragment vectors made here: (instance, fragments) under label "daq".
  std::vector<std::pair<std::string, std::vector<artdaq::Fragment>>> fragments;
  // Products of earlier processes, as bytes.
  std::vector<transport::ProductBytes> passedOn;
};

class ArtFeed {
 public:
  // capacity: events waiting for the job at most.
  ArtFeed(std::vector<std::string> madeInstances, std::vector<art::ProductDescription> passedOn,
          std::size_t capacity)
      : madeInstances_(std::move(madeInstances)),
        passedOn_(std::move(passedOn)),
        queue_(capacity) {}

  std::vector<std::string> const& madeInstances() const { return madeInstances_; }
  std::vector<art::ProductDescription> const& passedOn() const { return passedOn_; }
  BoundedQueue<FeedEvent>& queue() { return queue_; }

 private:
  std::vector<std::string> madeInstances_;
  std::vector<art::ProductDescription> passedOn_;
  BoundedQueue<FeedEvent> queue_;
};

// What receives the events of a TarnDaqEventSender: called on the art job's
// thread, may block (backpressure); throws to end the job.
using EventSink = std::function<void(transport::EventMessage const&)>;

// Process-wide registries of feeds and sinks by name, for the built-in
// source and output module. The caller keeps a registered object alive
// until it unregisters it, after the job that uses it has ended.
// Registering a name twice throws cet::exception "LogicError".
void registerFeed(std::string const& name, ArtFeed* feed);
void unregisterFeed(std::string const& name);
void registerSink(std::string const& name, EventSink sink);
void unregisterSink(std::string const& name);

// Registers the built-in plug-ins with the framework; call once before a
// job is made (later calls do nothing).
void registerDaqPlugins();

}  // namespace tarn

#endif
