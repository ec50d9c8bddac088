// DetectorSim: makes the events of the detector as its boards deliver them,
// one call per event: the V1720 fragments (and V1724 ones when configured), one
// V1495 trigger fragment and one V1190 TDC fragment, all agreeing with the
// event number (sequence IDs, 24-bit event counters, trigger counter) unless a
// corruption is configured. Laser triggers put single photoelectrons on the
// channels at the trigger time, tpc triggers large scintillation pulses on
// some channels, the other trigger types leave baseline and noise only; the
// V1495 trigger pattern holds the channels that saw the trigger's light.
//
// The same configuration and seed give the same sequence of events. Events
// are made in order; the framework layer is TarnDetectorSim_source.cc. Not
// thread-safe.
#ifndef tarndaq_Simulation_DetectorSim_hh
#define tarndaq_Simulation_DetectorSim_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/Simulation/ChannelWaveforms.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/RandomDraws.hh"
#include "tarndaq/Simulation/TriggerSequence.hh"

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {

// One simulated event.
struct SimEvent {
  uint32_t event = 0;
  V1495Fragment::trigger_types trigger_type = V1495Fragment::random;
  uint64_t trigger_ticks = 0;  // trigger time since the run start, 20 ns ticks
  // Bit g set: global channel g (board ID * 8 + channel) saw the trigger's light.
  std::bitset<256> lit;
  std::vector<artdaq::Fragment> v1720;  // one per V1720 board, by board ID
  std::vector<artdaq::Fragment> v1724;  // one per V1724 board (empty when none)
  std::vector<artdaq::Fragment> v1495;  // one fragment
  std::vector<artdaq::Fragment> v1190;  // one fragment
};

class DetectorSim {
 public:
  // Validates cfg (cet::exception "DetectorSimConfig") and makes the noise
  // pools, which takes some tens of milliseconds at the default pool size.
  explicit DetectorSim(DetectorSimConfig const& cfg);

  // Makes the next event and numbers it `event`: sequence IDs, event counters
  // and the trigger counter come from this number, trigger time and contents
  // from the sequence so far.
  SimEvent next(uint32_t event);

  DetectorSimConfig const& config() const { return cfg_; }

 private:
  struct Board {
    unsigned id;
    bool v1724;
  };

  void makeDigitizers(SimEvent& ev, ChannelWaveforms::Light light);
  void makeTrigger(SimEvent& ev);
  void makeTdc(SimEvent& ev);
  void corrupt(SimEvent& ev) const;

  DetectorSimConfig cfg_;
  TriggerSequence triggers_;
  RandomDraws rand_;
  std::unique_ptr<ChannelWaveforms> v1720_waves_;  // only with V1720 boards
  std::unique_ptr<ChannelWaveforms> v1724_waves_;  // only with V1724 boards
  std::vector<Board> boards_;
  uint64_t inhibit_ticks_ = 0;  // dead time of the run so far
};

}  // namespace tarn

#endif
