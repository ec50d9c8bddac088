/*
 * Builds a channel's record in layers: noise first, then dark pulses, then the trigger's light.
 * Each pulse is generated in a short 16-bit window whose flat level is mid, and overlay() adds the
 * window's difference from mid to the record, clamped to the board's range. The helpers above the
 * class translate the detector configuration into those windows. All pulse paths share window_ as
 * scratch space, so it must be refilled before each overlay.
 */
#include "tarndaq/Simulation/ChannelWaveforms.hh"

#include "tarndaq/Simulation/SeedSplit.hh"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn {

namespace {

// Pulse windows are 16-bit waveforms without noise whose flat level is mid;
// a pulse is what lies below it.
constexpr long mid = 32768;
// Pulses fade out within 8 shape constants (PmtWaveform cuts them there).
constexpr double pulse_taus = 8.0;

// Configured amplitudes are in 12-bit counts; 14 bits gives a factor of 2^(14-12) = 4.
double scaleFor(unsigned adc_bits) {
  return std::ldexp(1.0, static_cast<int>(adc_bits) - 12);
}

PmtWaveform::Config quiet(uint64_t seed) {
  PmtWaveform::Config c;
  c.dark_rate = 0.0;
  c.trigger_pe_mean = 0.0;
  c.large_pulse_rate = 0.0;
  c.seed = seed;
  return c;
}

PmtWaveform::Config windowConfig(double amplitude, double amplitude_sd, double tau,
                                 std::size_t samples, uint64_t seed) {
  PmtWaveform::Config c = quiet(seed);
  c.adc_bits = 16;
  c.baseline = mid;
  c.noise_sd = 0.0;
  c.spe_amplitude = amplitude;
  c.spe_amplitude_sd = amplitude_sd;
  c.pulse_tau = tau;
  c.samples = samples;
  return c;
}

// Room in the window for photoelectrons that jitter early: a laser_jitter of 1.5 gives ceil(7.5) +
// 1 = 9 samples.
double speMargin(DetectorSimConfig const& c) {
  return std::ceil(5.0 * c.laser_jitter) + 1.0;
}

PmtWaveform::Config speConfig(DetectorSimConfig const& c, double scale, double light_frac,
                              uint64_t seed) {
  double const margin = speMargin(c);
  std::size_t const n =
      static_cast<std::size_t>(margin + std::ceil(pulse_taus * c.pulse_tau) + 2.0);
  PmtWaveform::Config w =
      windowConfig(c.spe_amplitude * scale, c.spe_amplitude_sd * scale, c.pulse_tau, n, seed);
  w.trigger_pe_mean = c.laser_mean_pe;
  w.trigger_sample = margin + light_frac;
  w.trigger_jitter = c.laser_jitter;
  return w;
}

PmtWaveform::Config tpcConfig(DetectorSimConfig const& c, double scale, uint64_t seed) {
  std::size_t const n = static_cast<std::size_t>(std::ceil(pulse_taus * c.tpc_pulse_tau) + 2.0);
  return windowConfig(c.tpc_pulse_amplitude * scale, c.tpc_pulse_amplitude_sd * scale,
                      c.tpc_pulse_tau, n, seed);
}

// The pool is never shorter than a record, which fill() relies on when it computes the number of
// possible offsets.
ADCCountVec noisePool(DetectorSimConfig const& c, unsigned adc_bits, uint64_t seed) {
  if (!c.pooledNoise()) return {};
  PmtWaveform::Config p = quiet(seed);
  double const scale = scaleFor(adc_bits);
  p.adc_bits = adc_bits;
  p.baseline = c.baseline * scale;
  p.noise_sd = c.noise_sd * scale;
  p.samples = std::max<std::size_t>(c.noise_pool_samples, c.record_length);
  ADCCountVec pool;
  PmtWaveform(p).next(pool);
  return pool;
}

std::optional<NoiseSource> noiseSource(DetectorSimConfig const& c, unsigned adc_bits) {
  if (c.pooledNoise()) return std::nullopt;
  return NoiseSource(c.noiseConfig(adc_bits));
}

double lightStart(DetectorSimConfig const& c) {
  return static_cast<double>(c.triggerSample()) + c.light_delay_samples;
}

}  // namespace

// Each random stream has its own split index, and changing one changes the output for a given
// seed. The fraction of the light start is computed afresh for spe_ because light_frac_ is
// declared later and is not yet initialised at that point.
ChannelWaveforms::ChannelWaveforms(DetectorSimConfig const& cfg, unsigned adc_bits, uint64_t seed)
    : record_length_(cfg.record_length),
      adc_bits_(adc_bits),
      pool_(noisePool(cfg, adc_bits, splitSeed(seed, 0))),
      noise_(noiseSource(cfg, adc_bits)),
      rand_(splitSeed(seed, 1)),
      spe_(speConfig(cfg, scaleFor(adc_bits), lightStart(cfg) - std::floor(lightStart(cfg)),
                     splitSeed(seed, 2))),
      tpc_(tpcConfig(cfg, scaleFor(adc_bits), splitSeed(seed, 3))),
      dark_rate_(cfg.dark_rate),
      tpc_fraction_(cfg.tpc_channel_fraction),
      light_at_(static_cast<long>(std::floor(lightStart(cfg)))),
      light_frac_(lightStart(cfg) - std::floor(lightStart(cfg))),
      spe_margin_(speMargin(cfg)) {}

bool ChannelWaveforms::fill(adc_type* out, Light light) {
  if (noise_) {
    noise_->fill(out, record_length_, rand_.bits());
  } else {
    // Number of possible start positions: a pool of 1000 and a record of 100 give 901, offsets 0
    // to 900. The min() below keeps a product that rounds up to span from reading past the pool.
    std::size_t const span = pool_.size() - record_length_ + 1;
    auto const offset = static_cast<std::size_t>(rand_.uniform() * static_cast<double>(span));
    std::memcpy(out, pool_.data() + std::min(offset, span - 1), record_length_ * sizeof(adc_type));
  }
  // Dark pulses do not count towards the return value, which reports the trigger's light only.
  if (dark_rate_ > 0.0) addDark(out);
  switch (light) {
    case Light::laser:
      return addLaser(out);
    case Light::tpc:
      return addTpc(out);
    case Light::none:
      break;
  }
  return false;
}

bool ChannelWaveforms::overlay(adc_type* out, ADCCountVec const& window, long offset) const {
  long const top = (1L << adc_bits_) - 1;
  // Clips the window to the record at both ends. With offset -6 the first six window samples fall
  // before the record, so j starts at 6 and lands on out[0].
  long const first = std::max(0L, -offset);
  long const last =
      std::min(static_cast<long>(window.size()), static_cast<long>(record_length_) - offset);
  bool changed = false;
  for (long j = first; j < last; ++j) {
    long const delta = static_cast<long>(window[static_cast<std::size_t>(j)]) - mid;
    if (delta == 0) continue;
    adc_type& s = out[offset + j];
    s = static_cast<adc_type>(std::clamp(static_cast<long>(s) + delta, 0L, top));
    changed = true;
  }
  return changed;
}

bool ChannelWaveforms::addLaser(adc_type* out) {
  spe_.next(window_);
  // Shifting back by the margin puts the nominal light time in place: for light at 100.25 and a
  // margin of 9, the window starts at 91 and its trigger sample is 9.25.
  return overlay(out, window_, light_at_ - static_cast<long>(spe_margin_));
}

bool ChannelWaveforms::addTpc(adc_type* out) {
  if (!(rand_.uniform() < tpc_fraction_)) return false;
  tpc_.next({light_frac_}, window_);
  return overlay(out, window_, light_at_);
}

void ChannelWaveforms::addDark(adc_type* out) {
  double const n = static_cast<double>(record_length_);
  for (uint64_t k = rand_.poisson(dark_rate_ * n); k > 0; --k) {
    double const at = rand_.uniform(0.0, n);
    double const whole = std::floor(at);
    // Keeps the sub-sample position: a pulse at 37.6 with a margin of 9 is drawn at 9.6 in a
    // window laid at 28.
    spe_.next({spe_margin_ + (at - whole)}, window_);
    overlay(out, window_, static_cast<long>(whole) - static_cast<long>(spe_margin_));
  }
}

}  // namespace tarn
