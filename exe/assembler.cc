// assembler: one event-building process of the DAQ, started as a rank of an
// MPI job and commanded over XML-RPC on the port given with -p.
#include "tarndaq/DaqApps/AssemblerApp.hh"
#include "tarndaq/RunControl/CommandableProcess.hh"
#include "tarndaq/RunControl/configureMessageFacility.hh"

#include <memory>

int main(int argc, char* argv[]) {
  tarn::configureMessageFacility("assembler");

  tarn::ProcessRecipe recipe;
  recipe.mainCategory = "Assembler::main";
  recipe.threadLevel = tarn::MpiThreadLevel::multiple;
  recipe.localGroup = tarn::LocalGroup{tarn::Config::AssemblerTask, "Assembler", "Assemblers"};
  recipe.applicationPrefix = "Assembler-";
  recipe.makeApplication = [](tarn::ProcessInfo const& p) {
    return std::make_unique<tarn::AssemblerApp>(p.rank, p.localGroupComm);
  };
  return tarn::runCommandableProcess(argc, argv, recipe);
}
