/*
 * Builds each waveform as doubles in signal_ and turns it into ADC counts at the end:
 * startWaveform lays down baseline and noise, addPulse subtracts pulses from it, and digitize
 * writes the caller's vector. Both next() overloads keep that order, and fill() joins waveforms
 * made by the first of them. The draws all come from the one engine in rand_, so adding, dropping
 * or reordering a draw changes the samples that follow for the same seed.
 */
#include "tarndaq/Simulation/PmtWaveform.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// Pulses are cut off this many shape constants after their start, where the
// shape has fallen below 0.1 % of its peak.
constexpr double pulse_length_taus = 8.0;

void require(bool ok, char const* field, double value) {
  if (!ok)
    throw cet::exception("PmtWaveformConfig")
        << "PmtWaveform: configuration value " << field << " = " << value << " is out of range";
}

void checkConfig(PmtWaveform::Config const& c) {
  // A NaN fails the comparison by itself, but infinity passes it, hence isfinite.
  auto finite_min = [](double v, double lo) { return std::isfinite(v) && v >= lo; };
  require(c.adc_bits >= 1 && c.adc_bits <= 16, "adc_bits", c.adc_bits);
  // Relies on adc_bits having passed the check above; 12 bits give 4095.
  double const top = std::ldexp(1.0, static_cast<int>(c.adc_bits)) - 1.0;
  require(finite_min(c.baseline, 0.0) && c.baseline <= top, "baseline", c.baseline);
  require(finite_min(c.noise_sd, 0.0), "noise_sd", c.noise_sd);
  require(finite_min(c.spe_amplitude, 0.0), "spe_amplitude", c.spe_amplitude);
  require(finite_min(c.spe_amplitude_sd, 0.0), "spe_amplitude_sd", c.spe_amplitude_sd);
  require(std::isfinite(c.pulse_tau) && c.pulse_tau > 0.0, "pulse_tau", c.pulse_tau);
  require(finite_min(c.dark_rate, 0.0), "dark_rate", c.dark_rate);
  require(finite_min(c.trigger_pe_mean, 0.0), "trigger_pe_mean", c.trigger_pe_mean);
  require(std::isfinite(c.trigger_sample), "trigger_sample", c.trigger_sample);
  require(finite_min(c.trigger_jitter, 0.0), "trigger_jitter", c.trigger_jitter);
  require(finite_min(c.large_pulse_rate, 0.0), "large_pulse_rate", c.large_pulse_rate);
  require(finite_min(c.large_pulse_min, 0.0), "large_pulse_min", c.large_pulse_min);
  require(std::isfinite(c.large_pulse_max) && c.large_pulse_max >= c.large_pulse_min,
          "large_pulse_max", c.large_pulse_max);
  require(std::isfinite(c.large_pulse_tau) && c.large_pulse_tau > 0.0, "large_pulse_tau",
          c.large_pulse_tau);
}

}  // namespace

PmtWaveform::PmtWaveform(Config const& cfg) : cfg_(cfg), rand_(cfg.seed) {
  checkConfig(cfg_);
}

void PmtWaveform::next(ADCCountVec& out) {
  startWaveform();
  double const n = static_cast<double>(cfg_.samples);
  // The rates are per sample, so the Poisson mean scales with the length: 0.002 * 1024 gives about
  // 2 dark pulses per waveform.
  for (uint64_t k = rand_.poisson(cfg_.dark_rate * n); k > 0; --k)
    addPulse(rand_.uniform(0.0, n), speHeight(), cfg_.pulse_tau);
  for (uint64_t k = rand_.poisson(cfg_.trigger_pe_mean); k > 0; --k)
    addPulse(cfg_.trigger_sample + cfg_.trigger_jitter * rand_.gauss(), speHeight(),
             cfg_.pulse_tau);
  for (uint64_t k = rand_.poisson(cfg_.large_pulse_rate * n); k > 0; --k) {
    double const start = rand_.uniform(0.0, n);
    addPulse(start, rand_.uniform(cfg_.large_pulse_min, cfg_.large_pulse_max),
             cfg_.large_pulse_tau);
  }
  digitize(out);
}

void PmtWaveform::next(std::vector<double> const& spe_times, ADCCountVec& out) {
  // Every time is checked before anything is drawn, so a throw leaves both out and the engine as
  // they were. A NaN would slip through the max and min in addPulse as the whole window and make
  // every sample NaN.
  for (double t : spe_times)
    if (!std::isfinite(t))
      throw cet::exception("PmtWaveformConfig")
          << "PmtWaveform: pulse time " << t << " is not a finite number";
  startWaveform();
  // A height is drawn even for a pulse outside the window, so the engine advances equally wherever
  // the pulses lie.
  for (double t : spe_times) addPulse(t, speHeight(), cfg_.pulse_tau);
  digitize(out);
}

void PmtWaveform::fill(std::size_t total, ADCCountVec& out) {
  // Without this check the loop below would never end, as each pass would append nothing.
  if (total > 0 && cfg_.samples == 0)
    throw cet::exception("PmtWaveformConfig")
        << "PmtWaveform: cannot fill " << total << " samples with waveforms of 0 samples";
  out.clear();
  out.reserve(total);
  ADCCountVec one;
  while (out.size() < total) {
    next(one);
    // A total of 2500 with 1024 samples per waveform takes 1024, 1024 and 452; the last waveform
    // is still generated in full.
    std::size_t const take = std::min(one.size(), total - out.size());
    out.insert(out.end(), one.begin(), one.begin() + static_cast<std::ptrdiff_t>(take));
  }
}

void PmtWaveform::startWaveform() {
  signal_.resize(cfg_.samples);
  for (double& v : signal_) v = cfg_.baseline + cfg_.noise_sd * rand_.gauss();
}

// Subtracts a pulse of the given height whose shape starts at sample `start`.
void PmtWaveform::addPulse(double start, double height, double tau) {
  double const n = static_cast<double>(signal_.size());
  // A start of 200.3 with tau 1 touches samples 201 to 208; at 201, x is 0.7 and 94 % of the
  // height is subtracted. A pulse starting before 0 still contributes its tail, and one starting
  // past the end leaves the loop empty.
  double const first = std::max(0.0, std::ceil(start));
  double const last = std::min(n, start + pulse_length_taus * tau);
  for (double i = first; i < last; i += 1.0) {
    double const x = (i - start) / tau;
    signal_[static_cast<std::size_t>(i)] -= height * x * std::exp(1.0 - x);
  }
}

double PmtWaveform::speHeight() {
  // addPulse subtracts, so a negative height would push the signal above the baseline.
  return std::max(0.0, cfg_.spe_amplitude + cfg_.spe_amplitude_sd * rand_.gauss());
}

void PmtWaveform::digitize(ADCCountVec& out) const {
  double const top = std::ldexp(1.0, static_cast<int>(cfg_.adc_bits)) - 1.0;
  out.resize(signal_.size());
  for (std::size_t i = 0; i < signal_.size(); ++i) {
    // Clamping has to precede the cast, since converting a double outside the integer type's range
    // is undefined.
    double const v = std::floor(signal_[i] + 0.5);
    out[i] = static_cast<adc_type>(std::clamp(v, 0.0, top));
  }
}

}  // namespace tarn
