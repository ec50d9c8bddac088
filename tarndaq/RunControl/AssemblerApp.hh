// AssemblerApp: the application object of an event-building (assembler)
// process, a Commandable that knows its place in the MPI job: its world rank
// and the communicator that groups the job's assemblers. It takes neither as
// something to call MPI with; both identify the process in its log lines and
// its report.
#ifndef tarndaq_RunControl_AssemblerApp_hh
#define tarndaq_RunControl_AssemblerApp_hh

#include "tarndaq/RunControl/Commandable.hh"

#include <string>

namespace tarn {

class AssemblerApp : public Commandable {
 public:
  // `rank` is the process's rank in the world communicator; `local_group_comm`
  // the handle of the assemblers' communicator.
  AssemblerApp(int rank, int local_group_comm);

  int rank() const { return rank_; }
  int localGroupComm() const { return local_group_comm_; }

  // "AssemblerApp rank R, local communicator 0xHHHH: state S[, run N]".
  std::string report() const override;

  bool do_initialize(fhicl::ParameterSet const& pset) override;
  bool do_start(art::RunID id) override;
  bool do_stop() override;
  bool do_shutdown() override;

 private:
  int rank_;
  int local_group_comm_;
};

}  // namespace tarn

#endif
