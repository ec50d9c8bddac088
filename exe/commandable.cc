// commandable: a bare Commandable under MPI, commanded over XML-RPC on the
// port given with -p; it answers run control and does nothing else.
#include "tarndaq/RunControl/Commandable.hh"
#include "tarndaq/RunControl/CommandableProcess.hh"
#include "tarndaq/RunControl/configureMessageFacility.hh"

#include <memory>

int main(int argc, char* argv[]) {
  tarn::configureMessageFacility("commandable");

  tarn::ProcessRecipe recipe;
  recipe.mainCategory = "Commandable::main";
  recipe.threadLevel = tarn::MpiThreadLevel::funneled;
  recipe.applicationPrefix = "Commandable-";
  recipe.makeApplication = [](tarn::ProcessInfo const&) {
    return std::make_unique<tarn::Commandable>();
  };
  return tarn::runCommandableProcess(argc, argv, recipe);
}
