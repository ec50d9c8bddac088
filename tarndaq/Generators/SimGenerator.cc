/*
 * Steps through a run's fragments: startRun() sets the run and resets the counter, next() turns
 * the counter into a sequence ID, and fragmentAt() has the board class's make() build the
 * fragment. fragmentAt() reads neither run nor counter, so its calls may come in any order and
 * leave next() undisturbed.
 */
#include "tarndaq/Generators/SimGenerator.hh"

#include "tarndaq/Generators/SimDigitizer.hh"
#include "tarndaq/Generators/SimTdc.hh"
#include "tarndaq/Generators/SimTriggerBoard.hh"

#include "cetlib/exception.h"

namespace tarn {

SimGenerator::SimGenerator(SimSettings settings, artdaq::Fragment::fragment_id_t id)
    : settings_(std::move(settings)), id_(id), trigger_(settings_.sim) {}

void SimGenerator::startRun(std::uint32_t run) {
  run_ = run;
  next_seq_ = 1;
}

std::optional<artdaq::Fragment> SimGenerator::next() {
  if (!run_)
    throw cet::exception("Generator")
        << "Sim" << kind() << " board " << id_ << ": next() called before startRun()";
  int64_t const limit = settings_.sim.numberEvents;
  // With numberEvents 2, IDs 1 and 2 pass and 3 ends the run; 0 ends it at once.
  if (limit >= 0 && next_seq_ > static_cast<uint64_t>(limit)) return std::nullopt;
  artdaq::Fragment f = fragmentAt(*run_, next_seq_);
  // Stepped only after success: if fragmentAt() throws, the next call tries the same ID again.
  ++next_seq_;
  return f;
}

artdaq::Fragment SimGenerator::fragmentAt(std::uint32_t run, std::uint64_t seq) const {
  if (seq < 1 || seq > max_sequence_id)
    throw cet::exception("Generator")
        << "Sim" << kind() << " board " << id_ << ": sequence ID " << seq
        << " is out of range (1 to " << max_sequence_id << ", the 32-bit event numbers)";
  return make(run, trigger_.at(run, seq), static_cast<uint32_t>(seq));
}

bool SimGenerator::corrupts(uint64_t seq) const {
  uint32_t const every = settings_.sim.corrupt_every;
  // Zero turns corruption off and must be tested first, or the modulo would divide by zero.
  return every != 0 && seq % every == 0;
}

std::unique_ptr<SimGenerator> makeSimGenerator(SimSettings const& s) {
  if (s.kind == "V1720" || s.kind == "V1724") return std::make_unique<SimDigitizer>(s);
  if (s.kind == "V1495") return std::make_unique<SimTriggerBoard>(s);
  if (s.kind == "V1190") return std::make_unique<SimTdc>(s);
  throw cet::exception("Configuration") << "no simulated board of kind \"" << s.kind << "\"";
}

}  // namespace tarn
