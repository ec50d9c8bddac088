// aggregator: one aggregator process of the DAQ, started as a rank of an MPI
// job and commanded over XML-RPC on the port given with -p.
#include "tarndaq/DaqApps/AggregatorApp.hh"
#include "tarndaq/RunControl/CommandableProcess.hh"
#include "tarndaq/RunControl/configureMessageFacility.hh"

#include <memory>

int main(int argc, char* argv[]) {
  tarn::configureMessageFacility("aggregator");

  tarn::ProcessRecipe recipe;
  recipe.mainCategory = "Aggregator::main";
  recipe.threadLevel = tarn::MpiThreadLevel::multiple;
  recipe.localGroup = tarn::LocalGroup{tarn::Config::AggregatorTask, "Aggregator", "Aggregators"};
  recipe.applicationPrefix = "Aggregator-";
  recipe.makeApplication = [](tarn::ProcessInfo const& p) {
    return std::make_unique<tarn::AggregatorApp>(p.rank, p.localGroupComm);
  };
  return tarn::runCommandableProcess(argc, argv, recipe);
}
