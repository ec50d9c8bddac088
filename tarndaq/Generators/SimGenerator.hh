// SimGenerator: a simulated board of the detector simulation as a fragment
// generator. Every fragment is a pure function of (settings, run, sequence
// ID): generators of different boards, in different processes, with the same
// seed and settings, give the fragments of ONE simulated trigger for each
// sequence ID (SequenceTrigger.hh: trigger type, time and dead time; the
// channels' light comes from the same draws, so that the V1495 trigger pattern
// holds exactly the V1720/V1724 channels that saw light), and fragmentAt
// gives any of them again, bit for bit.
//
// The fragments have the layout of the detector simulation's (SimFragments.hh):
// sequence ID = event number, event counters and trigger counter from it,
// fragment IDs: the board ID for digitizers, 32 for the V1495, 33 for the
// V1190; timestamp = trigger time in 20 ns ticks.
//
// corrupt_every / corruption break one field of every corrupt_every-th
// sequence ID as the detector simulation does: "sequence_id", "event_counter"
// and "adc_count" in the fragment of V1720 board 0, "trigger_counter" in the
// V1495's.
#ifndef tarndaq_Generators_SimGenerator_hh
#define tarndaq_Generators_SimGenerator_hh

#include "tarndaq/Generators/FragmentGenerator.hh"
#include "tarndaq/Generators/SequenceTrigger.hh"
#include "tarndaq/Generators/SimSettings.hh"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarn {

class SimGenerator : public FragmentGenerator {
 public:
  // Largest sequence ID: the event numbers are 32-bit, 0xFFFFFFFF is invalid.
  static constexpr uint64_t max_sequence_id = 0xFFFFFFFEu;

  void startRun(std::uint32_t run) override;
  // The fragment of the next sequence ID of the run (fragmentAt); nullopt
  // after numberEvents of them. Throws cet::exception "Generator" before
  // startRun() and past max_sequence_id.
  std::optional<artdaq::Fragment> next() override;
  std::string const& kind() const override { return settings_.kind; }
  artdaq::Fragment::fragment_id_t fragmentID() const override { return id_; }

  // The fragment of sequence ID seq (1 to max_sequence_id) in run `run`, as
  // next() gives it. Thread-safe. Throws cet::exception "Generator" for a
  // sequence ID out of range.
  artdaq::Fragment fragmentAt(std::uint32_t run, std::uint64_t seq) const;

  SimSettings const& settings() const { return settings_; }
  SequenceTrigger const& trigger() const { return trigger_; }

 protected:
  SimGenerator(SimSettings settings, artdaq::Fragment::fragment_id_t id);

  // Whether the configured corruption applies to sequence ID seq.
  bool corrupts(uint64_t seq) const;

 private:
  virtual artdaq::Fragment make(std::uint32_t run, SequenceTriggerInfo const& t,
                                uint32_t event) const = 0;

  SimSettings settings_;
  artdaq::Fragment::fragment_id_t id_;
  SequenceTrigger trigger_;
  std::optional<std::uint32_t> run_;
  std::uint64_t next_seq_ = 1;
};

// The generator of settings.kind ("V1720", "V1724", "V1495" or "V1190").
// Builds its pools (a fraction of a second with the default noise pool).
// Throws cet::exception "Configuration" for another kind or pools too large.
std::unique_ptr<SimGenerator> makeSimGenerator(SimSettings const& settings);

}  // namespace tarn

#endif
