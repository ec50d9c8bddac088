#include "tarndaq/RunControl/CommandableProcess.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/RunControl/JobLayout.hh"
#include "tarndaq/RunControl/ProcessOptions.hh"
#include "tarndaq/RunControl/xmlrpc_commander.hh"

#include <mpi.h>
#include <boost/program_options/errors.hpp>

#include <exception>
#include <iostream>
#include <string>

namespace tarn {

static_assert(static_cast<int>(MpiThreadLevel::funneled) == MPI_THREAD_FUNNELED &&
                  static_cast<int>(MpiThreadLevel::multiple) == MPI_THREAD_MULTIPLE,
              "MpiThreadLevel must carry MPI's values");

namespace {

void initMpi(int& argc, char**& argv, ProcessRecipe const& recipe, ProcessInfo& info) {
  int const requested = static_cast<int>(recipe.threadLevel);
  int threading_result = 0;
  MPI_Init_thread(&argc, &argv, requested, &threading_result);
  mf::LogDebug(recipe.mainCategory)
      << "MPI initialized with requested thread support level of " << requested
      << ", actual support level = " << threading_result << ".";
  MPI_Comm_size(MPI_COMM_WORLD, &info.procs);
  MPI_Comm_rank(MPI_COMM_WORLD, &info.rank);
  mf::LogDebug(recipe.mainCategory) << "size = " << info.procs << ", rank = " << info.rank;
}

// Joins the local communicator of the process's task type. Returns false
// (after logging why) when the split fails: the handle is then unset and no
// application may be given it.
bool joinLocalGroup(LocalGroup const& group, ProcessInfo& info) {
  MPI_Comm local_group_comm = MPI_COMM_NULL;
  int const status = MPI_Comm_split(MPI_COMM_WORLD, group.task, 0, &local_group_comm);
  if (status != 0) {
    mf::LogError(group.category) << "Failed to create the local MPI communicator group for "
                                 << group.groupName << ", status code = " << status << ".";
    return false;
  }
  int temp_rank = 0;
  MPI_Comm_rank(local_group_comm, &temp_rank);
  info.localGroupComm = static_cast<int>(local_group_comm);
  info.localRank = temp_rank;
  mf::LogDebug(group.category) << "Successfully created local communicator for type "
                               << static_cast<int>(group.task) << ", identifier = 0x" << std::hex
                               << static_cast<unsigned>(local_group_comm) << std::dec
                               << ", rank = " << temp_rank << ".";
  return true;
}

// Takes part in the world's communicator split without joining a group.
// The split is collective over every rank of the job, so a process that
// skipped it would leave the assemblers of the same job waiting in theirs.
void stayOutOfLocalGroups(ProcessRecipe const& recipe) {
  MPI_Comm none = MPI_COMM_NULL;
  int const status = MPI_Comm_split(MPI_COMM_WORLD, MPI_UNDEFINED, 0, &none);
  if (status != 0) {
    mf::LogError(recipe.mainCategory)
        << "MPI_Comm_split without a group failed, status code = " << status << ".";
  }
}

// Tells every rank the task type of every other (collective over the
// world, right after the split, which every rank takes part in).
void shareTaskTypes(ProcessRecipe const& recipe, ProcessInfo& info) {
  int mine = recipe.localGroup ? static_cast<int>(recipe.localGroup->task) : 0;
  info.taskTypes.assign(static_cast<std::size_t>(info.procs), 0);
  MPI_Allgather(&mine, 1, MPI_INT, info.taskTypes.data(), 1, MPI_INT, MPI_COMM_WORLD);
  setJobTaskTypes(info.taskTypes);
}

// Reads the command line; returns the exit code when the process must end
// here (option error, --help, no port), nothing when it goes on.
std::optional<int> readOptions(int argc, char* argv[], ProcessOptions& options) {
  char const* const program = argc > 0 ? argv[0] : "";
  try {
    options = parseProcessOptions(argc, argv);
  } catch (boost::program_options::error const& e) {
    mf::LogError("Option") << "exception from command line processing in " << program << ": "
                           << e.what() << std::endl;
    return 1;
  }
  if (options.help) {
    std::cout << options.usage << std::endl;
    return 0;
  }
  if (!options.port) {
    mf::LogError("Option") << program << " port number not suplied" << std::endl
                           << "For usage and an options list, please do '" << program << " --help'"
                           << std::endl;
    return 1;
  }
  return std::nullopt;
}

}  // namespace

int runCommandableProcess(int argc, char* argv[], ProcessRecipe const& recipe) {
  ProcessInfo info;
  initMpi(argc, argv, recipe, info);
  if (recipe.localGroup) {
    if (!joinLocalGroup(*recipe.localGroup, info)) return 1;
  } else {
    stayOutOfLocalGroups(recipe);
  }
  shareTaskTypes(recipe, info);

  ProcessOptions options;
  if (std::optional<int> const done = readOptions(argc, argv, options)) return *done;
  int const port = *options.port;
  mf::SetApplicationName(recipe.applicationPrefix + std::to_string(port));

  std::unique_ptr<Commandable> app = recipe.makeApplication(info);
  try {
    xmlrpc_commander commander(port, *app);
    commander.run();
  } catch (std::exception const& e) {
    mf::LogError(recipe.mainCategory) << "the command server could not serve: " << e.what();
    return 1;
  }
  MPI_Finalize();
  app.reset();
  return 0;
}

}  // namespace tarn
