// SimDigitizer: one simulated V1720 or V1724 board (SimGenerator.hh). Each
// enabled channel copies its baseline and noise from the model's noise pool
// and gets the trigger's light and its dark pulses from the pulse pools
// (ChannelPools.hh), so that a fragment costs a copy of its samples and the
// few samples of its pulses.
#ifndef tarndaq_Generators_SimDigitizer_hh
#define tarndaq_Generators_SimDigitizer_hh

#include "tarndaq/Generators/ChannelPools.hh"
#include "tarndaq/Generators/SimGenerator.hh"
#include "tarndaq/Simulation/SimFragments.hh"

namespace tarn {

class SimDigitizer : public SimGenerator {
 public:
  // settings.kind "V1720" or "V1724" with a board_id of that model. Makes the
  // model's pools; throws cet::exception "Configuration" when they would be
  // too large.
  explicit SimDigitizer(SimSettings const& settings);

 private:
  artdaq::Fragment make(std::uint32_t run, SequenceTriggerInfo const& t,
                        uint32_t event) const override;
  void corrupt(artdaq::Fragment& f, uint32_t event) const;

  DigitizerLayout layout_;
  ChannelPools pools_;
};

}  // namespace tarn

#endif
