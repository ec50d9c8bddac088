// The task types of the ranks of this process's MPI job, learnt at start-up
// by runCommandableProcess (every rank tells every other its type), so that
// each DAQ application finds the ranks it exchanges data with.
#ifndef tarndaq_RunControl_JobLayout_hh
#define tarndaq_RunControl_JobLayout_hh

#include "tarndaq/RunControl/TaskType.hh"

#include <vector>

namespace tarn {

// Records the task type of every world rank (0: in no local group). Called
// once by the start-up skeleton, before the application is made.
void setJobTaskTypes(std::vector<int> types);

// The world ranks of the job whose task type is `task`, ascending; empty
// before setJobTaskTypes (for example in a process that is no MPI rank).
std::vector<int> ranksOfTask(Config::TaskType task);

}  // namespace tarn

#endif
