/*
 * Adds logging and a one-line report to Commandable's state changes for an assembler process. Each
 * do_ override calls the base version first and returns false at once if that refuses, so its log
 * line appears only for a step the base accepted. The report joins the rank and communicator with
 * the current state.
 */
#include "tarndaq/RunControl/AssemblerApp.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"

#include <sstream>

namespace tarn {

namespace {
char const* const category = "AssemblerApp";
}

AssemblerApp::AssemblerApp(int rank, int local_group_comm)
    : rank_(rank), local_group_comm_(local_group_comm) {
  mf::LogDebug(category) << "assembler of world rank " << rank_ << ", local communicator 0x"
                         << std::hex << static_cast<unsigned>(local_group_comm_);
}

std::string AssemblerApp::report() const {
  std::ostringstream os;
  // std::hex stays set on a stream, so std::dec has to come before the run number is written: run
  // 16 would otherwise read as 10.
  os << "AssemblerApp rank " << rank_ << ", local communicator 0x" << std::hex
     << static_cast<unsigned>(local_group_comm_) << std::dec << ": state " << status();
  if (run()) os << ", run " << run()->run();
  return os.str();
}

bool AssemblerApp::do_initialize(fhicl::ParameterSet const& pset) {
  if (!Commandable::do_initialize(pset)) return false;
  mf::LogInfo(category) << "rank " << rank_ << " initialized";
  return true;
}

bool AssemblerApp::do_start(art::RunID id) {
  if (!Commandable::do_start(id)) return false;
  mf::LogInfo(category) << "rank " << rank_ << " building events of run " << id.run();
  return true;
}

bool AssemblerApp::do_stop() {
  if (!Commandable::do_stop()) return false;
  mf::LogInfo(category) << "rank " << rank_ << " stopped building events";
  return true;
}

bool AssemblerApp::do_shutdown() {
  if (!Commandable::do_shutdown()) return false;
  mf::LogInfo(category) << "rank " << rank_ << " shutting down";
  return true;
}

}  // namespace tarn
