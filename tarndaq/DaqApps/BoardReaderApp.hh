// BoardReaderApp: the application object of a board-reader process. It runs
// one fragment generator (a simulated board or the playback of a data file)
// and sends each fragment to the event builder of the job that owns its
// sequence ID: the builders, in world-rank order, take sequence IDs in turn
// (sequence ID s goes to builder (s - 1) mod the number of builders).
//
// Document of daq.init:
//   fragment_generator: { generator_type: SimV1720 ... }   (see the generators)
//   trigger_rate_hz: 0     fragments per second; 0: as fast as the builders take them
//   credits: 32            fragments in flight to each event builder
//   stop_timeout_s: 5      how long a stop waits to hear from the other board readers
//
// daq.pause and daq.resume stop and restart the generator. daq.stop ends the
// run at one sequence ID for every board reader of the job: the first reader
// told to stop tells the others, each says how far it got, and all of them
// generate up to the furthest before they tell the builders that the run has
// ended, so that every event of the run is complete. A reader that does not
// answer within stop_timeout_s (stopped, or gone) is left out. daq.stop
// returns once every fragment has been taken by the builders.
#ifndef tarndaq_DaqApps_BoardReaderApp_hh
#define tarndaq_DaqApps_BoardReaderApp_hh

#include "tarndaq/DaqApps/DaqCounters.hh"
#include "tarndaq/RunControl/Commandable.hh"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

class FragmentGenerator;

class BoardReaderApp : public Commandable {
 public:
  // `rank`: the world rank; `local_group_comm`: the board readers' communicator.
  BoardReaderApp(int rank, int local_group_comm);
  ~BoardReaderApp() override;

  // "BoardReaderApp rank R, <kind> fragment ID F: state S[, run N]".
  std::string report() const override;
  std::vector<Metric> metrics() const override;

  bool do_initialize(fhicl::ParameterSet const& pset) override;
  bool do_start(art::RunID id) override;
  bool do_pause() override;
  bool do_resume() override;
  bool do_stop() override;
  bool do_shutdown() override;

  struct Settings;
  struct Run;

 private:
  int rank_;
  int local_group_comm_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<FragmentGenerator> generator_;
  std::unique_ptr<Run> run_;
  DaqCounters counters_;
};

}  // namespace tarn

#endif
