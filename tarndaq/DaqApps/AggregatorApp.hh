// AggregatorApp: the application object of an aggregator process. During a
// run it receives the events that the job's event builders send it, puts
// them back in sequence-ID order (holding at most reorder_window events to
// wait for one that is late), writes them through an art job of its own
// (the document's `art` table, typically RootOutput with file rotation), and
// serves a prescaled share of them live to monitoring jobs
// (TarnDaqMonitorInput) without ever waiting for them.
//
// Document of daq.init:
//   reorder_window: 64        events held to restore the order at most
//   queue_events: 16          events waiting for the art job at most
//   builder_credits: 16       events in flight from each event builder (their `credits`)
//   end_of_run_timeout_s: 30  at a stop, the wait for the builders' last events
//   monitor: { port: 5450 prescale: 10 queue_events: 32 }   (optional)
//   art: { process_name: DAQAggregator outputs: { out: { module_type: RootOutput ... } } }
// The art job is made when the first builder sends the list of its products
// (its first message of a run); the file records that list carries (the
// code tables of compressed products) go into the files and to the
// monitoring stream before its product list. daq.stop returns once every event the
// builders sent before their stop has been written.
#ifndef tarndaq_DaqApps_AggregatorApp_hh
#define tarndaq_DaqApps_AggregatorApp_hh

#include "tarndaq/DaqApps/DaqCounters.hh"
#include "tarndaq/RunControl/Commandable.hh"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

class EventStreamServer;

class AggregatorApp : public Commandable {
 public:
  AggregatorApp(int rank, int local_group_comm);
  ~AggregatorApp() override;

  // "AggregatorApp rank R: state S[, run N]".
  std::string report() const override;
  std::vector<Metric> metrics() const override;

  bool do_initialize(fhicl::ParameterSet const& pset) override;
  bool do_start(art::RunID id) override;
  bool do_stop() override;
  bool do_shutdown() override;

  struct Settings;
  struct Run;

 private:
  int rank_;
  int local_group_comm_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<EventStreamServer> monitor_;
  std::unique_ptr<Run> run_;
  DaqCounters counters_;
};

}  // namespace tarn

#endif
