// ChannelWaveforms: makes the samples of one digitizer channel for one event,
// for one board model (V1720: 12 bits, V1724: 14 bits and 4 times the V1720
// counts). Baseline and noise are the record's own, made by NoiseSource from
// a seed drawn per channel and event (noise_model "correlated"), or copied
// from a white-noise pool that PmtWaveform makes once, at a random offset per
// channel (noise_model "pool"); the light of the event (laser single
// photoelectrons, a tpc scintillation pulse, dark pulses) comes from small
// PmtWaveform windows laid over it.
//
// Callers pass a validated configuration. Deterministic for a seed; not
// thread-safe.
#ifndef tarndaq_Simulation_ChannelWaveforms_hh
#define tarndaq_Simulation_ChannelWaveforms_hh

#include "tarndaq/DAQ/AdcTypes.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/NoiseSource.hh"
#include "tarndaq/Simulation/PmtWaveform.hh"
#include "tarndaq/Simulation/RandomDraws.hh"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarn {

class ChannelWaveforms {
 public:
  // The light a channel gets from the trigger.
  enum class Light { none, laser, tpc };

  // Makes the noise source (or, for noise_model "pool", the noise pool of
  // max(noise_pool_samples, record_length) samples) and the pulse windows for
  // the model with adc_bits (12 or 14).
  ChannelWaveforms(DetectorSimConfig const& cfg, unsigned adc_bits, uint64_t seed);

  // Writes record_length samples to out: baseline and noise, dark pulses, and
  // the trigger's light: for laser a Poisson number (mean laser_mean_pe) of
  // single photoelectrons light_delay_samples after the trigger sample; for
  // tpc, with chance tpc_channel_fraction, one scintillation pulse there.
  // Returns whether the trigger's light changed any sample of the channel.
  bool fill(adc_type* out, Light light);

  unsigned adcBits() const { return adc_bits_; }

 private:
  // Adds the pulse held in window (samples below mid_) to out, window sample
  // j landing on out[offset + j]; returns whether a sample of out changed.
  bool overlay(adc_type* out, ADCCountVec const& window, long offset) const;
  bool addLaser(adc_type* out);
  bool addTpc(adc_type* out);
  void addDark(adc_type* out);

  uint32_t record_length_;
  unsigned adc_bits_;
  ADCCountVec pool_;                  // noise_model "pool" only
  std::optional<NoiseSource> noise_;  // noise_model "correlated" only
  RandomDraws rand_;
  PmtWaveform spe_;  // single photoelectrons on a flat window at mid_
  PmtWaveform tpc_;  // scintillation pulses on a flat window at mid_
  ADCCountVec window_;
  double dark_rate_;
  double tpc_fraction_;
  long light_at_;      // whole sample where the trigger's light starts
  double light_frac_;  // and the fraction of a sample beyond it
  double spe_margin_;  // window samples before the nominal light time
};

}  // namespace tarn

#endif
