// runCommandableProcess: the start-up skeleton that the DAQ process mains
// share. It initialises MPI, joins the local communicator of the process's
// task type (if it has one), reads the command line, names the process for logging,
// creates the application and serves run control with xmlrpc_commander until
// a shutdown; then it finalises MPI.
//
// The main must call configureMessageFacility first and hand over argc/argv
// untouched; call once per process.
#ifndef tarndaq_RunControl_CommandableProcess_hh
#define tarndaq_RunControl_CommandableProcess_hh

#include "tarndaq/RunControl/Commandable.hh"
#include "tarndaq/RunControl/TaskType.hh"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarn {

// The MPI thread-support levels, with MPI's values.
enum class MpiThreadLevel : int { single = 0, funneled = 1, serialized = 2, multiple = 3 };

// Where a process stands in its MPI job.
struct ProcessInfo {
  int procs = 0;           // world size
  int rank = 0;            // world rank
  int localGroupComm = 0;  // the local communicator's handle; 0 without a split
  int localRank = -1;      // rank in the local communicator; -1 without a split
  // The task type (Config::TaskType) of every world rank, by rank; 0 for a
  // rank in no local group. Known to every process, so that each finds the
  // ranks it exchanges data with.
  std::vector<int> taskTypes;
};

// The local communicator a process joins: colour `task`, key 0. `category`
// is the log category of the split messages, `groupName` the plural used in
// its error message ("Assemblers").
struct LocalGroup {
  Config::TaskType task;
  char const* category;
  char const* groupName;
};

struct ProcessRecipe {
  char const* mainCategory = "";  // category of the start-up debug lines
  MpiThreadLevel threadLevel = MpiThreadLevel::single;
  // The group to join. A process without one still takes part in the split,
  // silently and with MPI_UNDEFINED, because the split is collective over
  // the whole job: ranks that join groups wait for every rank to take part.
  std::optional<LocalGroup> localGroup;
  char const* applicationPrefix = "";  // application name = prefix + port
  // Creates the application once the command line is good.
  std::function<std::unique_ptr<Commandable>(ProcessInfo const&)> makeApplication;
};

// Runs the process and returns its exit code: 0 after the command server has
// stopped or after --help; 1 after an option error, a missing port, a failed
// communicator split, or a command server that cannot start (port taken).
// The early exits return without finalising MPI.
int runCommandableProcess(int argc, char* argv[], ProcessRecipe const& recipe);

}  // namespace tarn

#endif
