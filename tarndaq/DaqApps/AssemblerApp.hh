// AssemblerApp: the application object of an event-building (assembler)
// process, a Commandable that knows its place in the MPI job: its world rank
// and the communicator that groups the job's assemblers.
//
// During a run it receives the fragments the board readers of its job send
// it, builds one event per sequence ID from exactly one fragment of each
// expected fragment ID (EventAssembler), runs each event through an art job
// of its own (the document's `art` table, e.g. TarnCompression and
// TarnEventCheck), and sends what that job keeps to the job's aggregators.
// The events' products are the raw fragments under ("daq", board kind), and
// for an incomplete event ("daq", "Missing"): one empty fragment of type
// MISSED_FRAGMENT_TYPE per fragment ID that did not come in time.
//
// Document of daq.init (all keys optional while the job has no board
// readers, so that a bare assembler answers run control as before):
//   expected_fragment_ids: [0, 1, 2, 3, 16]   the fragments of a complete event
//   incomplete_event_timeout_s: 5             then an event goes on incomplete
//   end_of_run_timeout_s: 10                  at a stop, the wait for the readers' last fragments
//   queue_events: 8                           events waiting for the art job at most
//   reader_credits: 32                        fragments in flight from each board reader
//                                             (the readers' own `credits`)
//   credits: 16                               events in flight to each aggregator (its
//                                             `builder_credits`)
//   send_timeout_s: 60                        an aggregator that takes nothing that long
//                                             ends the run's sending
//   send_commands: ["keep *"]                 outputCommands of what goes to the aggregators
//   send_select_events: [p1]                  SelectEvents of it (default: every trigger path)
//   art: { process_name: DAQ physics: {...} services: {...} }
// daq.stop returns once every fragment sent before the stop has been built,
// run through the art job and sent on.
#ifndef tarndaq_DaqApps_AssemblerApp_hh
#define tarndaq_DaqApps_AssemblerApp_hh

#include "tarndaq/DaqApps/DaqCounters.hh"
#include "tarndaq/RunControl/Commandable.hh"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarn {

class AssemblerApp : public Commandable {
 public:
  // `rank` is the process's rank in the world communicator; `local_group_comm`
  // the handle of the assemblers' communicator.
  AssemblerApp(int rank, int local_group_comm);
  ~AssemblerApp() override;

  int rank() const { return rank_; }
  int localGroupComm() const { return local_group_comm_; }

  // "AssemblerApp rank R, local communicator 0xHHHH: state S[, run N]".
  std::string report() const override;
  std::vector<Metric> metrics() const override;

  bool do_initialize(fhicl::ParameterSet const& pset) override;
  bool do_start(art::RunID id) override;
  bool do_stop() override;
  bool do_shutdown() override;

  struct Settings;
  struct Run;

 private:
  bool startBuilding(art::RunID id);

  int rank_;
  int local_group_comm_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Run> run_;
  DaqCounters counters_;
};

}  // namespace tarn

#endif
