// boardreader: one board-reader process of the DAQ, started as a rank of an
// MPI job and commanded over XML-RPC on the port given with -p.
#include "tarndaq/DaqApps/BoardReaderApp.hh"
#include "tarndaq/RunControl/CommandableProcess.hh"
#include "tarndaq/RunControl/configureMessageFacility.hh"

#include <memory>

int main(int argc, char* argv[]) {
  tarn::configureMessageFacility("boardreader");

  tarn::ProcessRecipe recipe;
  recipe.mainCategory = "BoardReader::main";
  recipe.threadLevel = tarn::MpiThreadLevel::multiple;
  recipe.localGroup =
      tarn::LocalGroup{tarn::Config::BoardReaderTask, "BoardReader", "BoardReaders"};
  recipe.applicationPrefix = "BoardReader-";
  recipe.makeApplication = [](tarn::ProcessInfo const& p) {
    return std::make_unique<tarn::BoardReaderApp>(p.rank, p.localGroupComm);
  };
  return tarn::runCommandableProcess(argc, argv, recipe);
}
