// DetectorSimConfig: the settings of the detector simulation (DetectorSim and
// the TarnDetectorSim source), read once from the source's parameter set.
// validate() and detectorSimConfig() reject values the simulation cannot honour
// with a cet::exception "DetectorSimConfig" naming the key and the value.
//
// Keys (FHiCL name = member; default; meaning):
//   run                1           run number (the V1495 record keeps its low 16 bits)
//   subRun             1           subrun number
//   firstEvent         1           number of the first event
//   numberEvents       -1          events to make; negative: no limit (the
//                                  framework's maxEvents and -n also end the job)
//   seed               1           seed of every random draw; same seed and
//                                  settings give the same events
//   boards             5           V1720 boards, board IDs 0 .. boards-1
//                                  (global channels 0-39 by default)
//   v1724_boards       0           V1724 boards, IDs following the V1720 ones;
//                                  boards + v1724_boards is at most 32
//   channel_mask       0xFF        enabled channels of every board (1 to 255)
//   record_length      2500        samples per channel, even, at least 2
//   post_trigger       80          percent of the window after the trigger (0-100)
//   sample_rate_MHz    250         sampling rate written into the metadata
//   trigger_mix        {laser: 1 random: 1 tpc: 1}
//                                  relative weights of the trigger types laser,
//                                  random, tpc, pulser, external; a type missing
//                                  from a given table has weight 0
//   trigger_rate_hz    100         mean trigger rate; trigger times are a
//                                  Poisson process (exponential gaps)
//   start_time         1388534400  Unix time (s) of the start of the run
//   readout_latency_us 100         readout time minus trigger time; also the
//                                  dead time the V1495 counts per trigger
//   baseline           3600        baseline in V1720 counts (V1724: 4 times)
//   noise_model        "correlated"  "correlated": every record's own noise
//                                  (NoiseSource.hh): white, the random walk,
//                                  the pickup lines and the preamplifier
//                                  decays below; "pool": white noise only,
//                                  copied from a pool of noise_pool_samples at
//                                  a random offset per record (repeats across
//                                  channels and events; the former simulation:
//                                  with noise_sd 2.5 it gives its events)
//   noise_sd           1.2         front-end noise standard deviation, V1720
//                                  counts (V1724: 4 times, as every level below)
//   noise_smoothing    0.5         its colour: 0 white; up to 1 the smoothing of
//                                  a front end of limited bandwidth (neighbouring
//                                  samples correlated by 0.48 at 0.5, 0.67 at 1)
//   walk_sd            1.0         slow random walk of the baseline: its sd
//   walk_tau_samples   4000        and time constant (the baseline restoration
//                                  pulls it back), samples, 1 to 1e12
//   pickup_MHz         [0.4, 2.7, 31.25]  pickup lines: frequencies (above 0, at
//                                  most 1e6; at most 16 lines; one above half
//                                  sample_rate_MHz shows at its alias)
//   pickup_amplitude   [0.8, 0.5, 0.3]  and amplitudes, one per frequency;
//                                  the phase is random in every record
//   preamp_tau_samples 0           preamplifier decays: 0 none; otherwise steps
//                                  decaying with this time constant (1 to 1e9)
//   preamp_rise_samples 4          their rise time constant (below the decay's)
//   preamp_rate        0           steps per sample (times preamp_tau_samples
//                                  at most 100)
//   preamp_amplitude   200         step height, V1720 counts (negative: down)
//   preamp_amplitude_sd 50         its spread
//   spe_amplitude      15          single-photoelectron pulse height, V1720 counts
//   spe_amplitude_sd   2.5         its spread
//   pulse_tau          1.0         single-photoelectron pulse shape constant,
//                                  samples (above 0, at most 100000)
//   dark_rate          0           dark pulses per sample, in every event
//   laser_mean_pe      1.0         mean photoelectrons per channel in a laser event
//   laser_jitter       0.5         spread of their arrival times, samples (at
//                                  most 100000)
//   light_delay_samples 30         light arrives this long after the trigger
//                                  sample; light outside the record is lost
//   tpc_channel_fraction 0.5       chance that a channel sees light in a tpc event
//   tpc_pulse_amplitude 1000       scintillation pulse height, V1720 counts
//   tpc_pulse_amplitude_sd 300     its spread
//   tpc_pulse_tau      8           scintillation pulse shape constant, samples
//                                  (above 0, at most 100000)
//   tdc_mean_hits      4           mean V1190 measurements per event
//   noise_pool_samples 1048576     noise_model "pool" only: samples of white
//                                  noise that channels copy their baseline and
//                                  noise from (at least record_length are made)
//   corrupt_every      0           corrupt every event whose number is a
//                                  multiple of this (0: never), for tests
//   corruption         "event_counter"  what is corrupted: "sequence_id",
//                                  "event_counter" or "adc_count" of the first
//                                  V1720 fragment, or the V1495 "trigger_counter"
#ifndef tarndaq_Simulation_DetectorSimConfig_hh
#define tarndaq_Simulation_DetectorSimConfig_hh

#include "tarndaq/Simulation/NoiseSource.hh"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fhicl {
class ParameterSet;
}

namespace tarn {

struct DetectorSimConfig {
  // Relative weights of the trigger types; all at least 0, not all 0.
  struct TriggerMix {
    double laser = 1.0;
    double random = 1.0;
    double tpc = 1.0;
    double pulser = 0.0;
    double external = 0.0;
  };

  uint32_t run = 1;
  uint32_t subRun = 1;
  uint32_t firstEvent = 1;
  int64_t numberEvents = -1;
  uint64_t seed = 1;

  unsigned boards = 5;
  unsigned v1724_boards = 0;
  unsigned channel_mask = 0xFF;
  uint32_t record_length = 2500;
  unsigned post_trigger = 80;
  unsigned sample_rate_MHz = 250;

  TriggerMix trigger_mix;
  double trigger_rate_hz = 100.0;
  int64_t start_time = 1388534400;
  double readout_latency_us = 100.0;

  double baseline = 3600.0;
  std::string noise_model = "correlated";
  double noise_sd = 1.2;
  double noise_smoothing = 0.5;
  double walk_sd = 1.0;
  double walk_tau_samples = 4000.0;
  std::vector<double> pickup_MHz = {0.4, 2.7, 31.25};
  std::vector<double> pickup_amplitude = {0.8, 0.5, 0.3};
  double preamp_tau_samples = 0.0;
  double preamp_rise_samples = 4.0;
  double preamp_rate = 0.0;
  double preamp_amplitude = 200.0;
  double preamp_amplitude_sd = 50.0;
  double spe_amplitude = 15.0;
  double spe_amplitude_sd = 2.5;
  double pulse_tau = 1.0;
  double dark_rate = 0.0;
  double laser_mean_pe = 1.0;
  double laser_jitter = 0.5;
  double light_delay_samples = 30.0;
  double tpc_channel_fraction = 0.5;
  double tpc_pulse_amplitude = 1000.0;
  double tpc_pulse_amplitude_sd = 300.0;
  double tpc_pulse_tau = 8.0;
  double tdc_mean_hits = 4.0;
  std::size_t noise_pool_samples = 1u << 20;

  uint32_t corrupt_every = 0;
  std::string corruption = "event_counter";

  // Throws cet::exception "DetectorSimConfig" naming the first key whose value
  // is out of range (see the table above).
  void validate() const;

  // Number of enabled channels per board: the bits set in channel_mask.
  unsigned enabledChannels() const;
  // ADC values in every V1720 fragment: enabledChannels() * record_length
  // (what a consistency check is configured to expect).
  uint64_t expectedAdcValues() const;
  // Sample at which the trigger lies: (100 - post_trigger) * record_length / 100.
  uint32_t triggerSample() const;
  // Whether channels copy white noise from a pool (noise_model "pool").
  bool pooledNoise() const { return noise_model == "pool"; }
  // The noise of the model with adc_bits (12: V1720 counts, 14: 4 times them)
  // for NoiseSource. Throws nothing (validate() checked the values).
  NoiseSource::Config noiseConfig(unsigned adc_bits) const;
};

// Reads the keys above from ps (missing keys keep their defaults), then
// validates. Throws fhicl::exception for a value of the wrong type and
// cet::exception "DetectorSimConfig" for one out of range or an unknown
// trigger type in trigger_mix.
DetectorSimConfig detectorSimConfig(fhicl::ParameterSet const& ps);

}  // namespace tarn

#endif
