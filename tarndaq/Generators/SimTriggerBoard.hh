// SimTriggerBoard: the simulated V1495 trigger module (SimGenerator.hh):
// run number, trigger type, trigger counter = sequence ID, GPS time, dead
// and live times, and the trigger pattern: bit g for every global channel g
// below 40 (board ID * 8 + channel, enabled channels of the configured V1720
// and V1724 boards) whose light changed a sample, decided from the same draws
// as the digitizers' without making their samples.
#ifndef tarndaq_Generators_SimTriggerBoard_hh
#define tarndaq_Generators_SimTriggerBoard_hh

#include "tarndaq/Generators/ChannelPools.hh"
#include "tarndaq/Generators/SimGenerator.hh"

#include <memory>

namespace tarn {

class SimTriggerBoard : public SimGenerator {
 public:
  // Global channels in the trigger pattern.
  static constexpr unsigned pattern_channels = 40;

  // Makes the pulse pools of the configured models (no noise pools); throws
  // cet::exception "Configuration" when they would be too large.
  explicit SimTriggerBoard(SimSettings const& settings);

  // The trigger pattern of a trigger.
  uint64_t pattern(SequenceTriggerInfo const& t) const;

 private:
  artdaq::Fragment make(std::uint32_t run, SequenceTriggerInfo const& t,
                        uint32_t event) const override;

  std::unique_ptr<ChannelPools> v1720_, v1724_;  // null without such boards
};

}  // namespace tarn

#endif
