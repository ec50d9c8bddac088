// PmtWaveform: a seeded generator of photomultiplier waveforms as a CAEN
// V1720/V1724 channel records them: a baseline near the top of the range,
// white Gaussian noise, negative single-photoelectron pulses a few samples
// long (at given times, at random times, or at a trigger position) and
// occasional large pulses reaching far down the range. The same seed and
// configuration always give the same samples. Not thread-safe.
#ifndef tarndaq_Simulation_PmtWaveform_hh
#define tarndaq_Simulation_PmtWaveform_hh

#include "tarndaq/DAQ/AdcTypes.hh"
#include "tarndaq/Simulation/RandomDraws.hh"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

class PmtWaveform {
 public:
  struct Config {
    // ADC resolution (12 for V1720, 14 for V1724); samples are clamped to
    // [0, 2^adc_bits - 1]. Allowed: 1 to 16.
    unsigned adc_bits = 12;
    // Mean level without pulses, in counts.
    double baseline = 3600.0;
    // Standard deviation of the white noise, in counts.
    double noise_sd = 2.5;
    // Samples per waveform.
    std::size_t samples = 1024;
    // Height of a single-photoelectron pulse: Gaussian mean and spread,
    // in counts (heights below 0 are taken as 0).
    double spe_amplitude = 15.0;
    double spe_amplitude_sd = 2.5;
    // Pulse shape (t / tau) exp(1 - t / tau): peaks tau samples after its
    // start, lasts about 5 tau; cut off at 8 tau.
    double pulse_tau = 1.0;
    // Random single-photoelectron pulses (dark counts) per sample.
    double dark_rate = 0.002;
    // Photoelectrons at the trigger: Poisson mean, start sample and the
    // spread of their arrival times in samples.
    double trigger_pe_mean = 3.0;
    double trigger_sample = 200.0;
    double trigger_jitter = 0.5;
    // Large pulses per sample, their height range in counts (uniform) and
    // their shape constant in samples.
    double large_pulse_rate = 1e-4;
    double large_pulse_min = 500.0;
    double large_pulse_max = 3500.0;
    double large_pulse_tau = 3.0;
    // Seed of the random engine.
    uint64_t seed = 1234567;
  };

  // Checks cfg and seeds the engine. Throws cet::exception "PmtWaveformConfig"
  // naming the field when a value is out of range or not finite.
  explicit PmtWaveform(Config const& cfg);

  Config const& config() const { return cfg_; }

  // Replaces out with one waveform of config().samples samples: baseline,
  // noise, dark pulses, trigger pulses and large pulses as configured.
  void next(ADCCountVec& out);

  // Replaces out with one waveform holding baseline, noise and exactly one
  // single-photoelectron pulse starting at each of spe_times (in samples from
  // the start of the waveform; parts outside the window are dropped).
  // Throws cet::exception "PmtWaveformConfig" for a time that is not finite.
  void next(std::vector<double> const& spe_times, ADCCountVec& out);

  // Replaces out with total samples: consecutive waveforms of next(), the
  // last one cut. Throws cet::exception "PmtWaveformConfig" when total > 0
  // and the waveform length is 0.
  void fill(std::size_t total, ADCCountVec& out);

 private:
  void startWaveform();
  void addPulse(double start, double height, double tau);
  double speHeight();
  void digitize(ADCCountVec& out) const;

  Config cfg_;
  RandomDraws rand_;
  std::vector<double> signal_;  // the analogue waveform being built, in counts
};

}  // namespace tarn

#endif
