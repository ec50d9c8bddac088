/*
 * Turns a FHiCL parameter set into a checked DetectorSimConfig and derives from it the numbers the
 * simulation works with. detectorSimConfig() starts from the member defaults, overwrites those
 * whose keys are present and validates last, so a config it returns has passed the checks below.
 * The checks run in a fixed order and the first failure throws, so a message names one key even
 * when several are wrong. The derived values (trigger sample, ADC count, noise levels) rely on
 * those checks and do not repeat them; a config changed afterwards needs validate() again.
 */
#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <bitset>
#include <cmath>

namespace tarn {

namespace {

// Largest event_size (32-bit words) that the 28-bit header field holds.
constexpr uint64_t max_event_size_words = 0x0FFFFFFF;
// Largest noise pool, in samples (512 MiB).
constexpr std::size_t max_noise_pool = std::size_t{1} << 28;
// All 32 bits set; validateLayout() refuses it for run, subRun and firstEvent.
constexpr uint32_t invalid_number = 0xFFFFFFFF;
// Largest pulse shape constant and arrival-time spread, in samples: they size
// the pulse windows.
constexpr double max_samples = 100000.0;

// Throws when ok is false. The value serves the message only, so a caller may pass a derived
// quantity such as a list's size. For boards = 33 the text ends: "boards" = 33 is out of range
// (board IDs are 5 bits).
template <class T>
void require(bool ok, char const* key, T const& value, char const* what) {
  if (!ok)
    throw cet::exception("DetectorSimConfig")
        << "detector simulation: \"" << key << "\" = " << value << " is out of range (" << what
        << ")";
}

// isfinite() turns away NaN and infinity whatever lo is. There is no upper limit here; callers
// that need one add a require() of their own.
void requireAtLeast(double v, double lo, char const* key) {
  require(std::isfinite(v) && v >= lo, key, v, lo == 0.0 ? "must be finite and >= 0" : "too small");
}

void requirePositive(double v, char const* key) {
  require(std::isfinite(v) && v > 0.0, key, v, "must be finite and > 0");
}

// Each weight is tested before the sum, so a negative one is reported under its own key and cannot
// hide behind a larger positive one: laser -1 with tpc 2 sums to 1 and still fails.
void validateMix(DetectorSimConfig::TriggerMix const& m) {
  requireAtLeast(m.laser, 0.0, "trigger_mix.laser");
  requireAtLeast(m.random, 0.0, "trigger_mix.random");
  requireAtLeast(m.tpc, 0.0, "trigger_mix.tpc");
  requireAtLeast(m.pulser, 0.0, "trigger_mix.pulser");
  requireAtLeast(m.external, 0.0, "trigger_mix.external");
  double const sum = m.laser + m.random + m.tpc + m.pulser + m.external;
  // Finite weights can still add up to infinity, hence the second test.
  require(sum > 0.0 && std::isfinite(sum), "trigger_mix", sum, "the weights must not all be 0");
}

void validateLayout(DetectorSimConfig const& c) {
  require(c.run != invalid_number, "run", c.run, "4294967295 is not a valid number");
  require(c.subRun != invalid_number, "subRun", c.subRun, "4294967295 is not a valid number");
  require(c.firstEvent != invalid_number, "firstEvent", c.firstEvent,
          "4294967295 is not a valid number");
  require(c.boards <= 32, "boards", c.boards, "board IDs are 5 bits");
  require(c.boards + c.v1724_boards <= 32, "v1724_boards", c.v1724_boards,
          "boards + v1724_boards must be at most 32");
  // enabledChannels() counts the low 8 bits only, so a wider mask must fail before the count is
  // used below.
  require(c.channel_mask >= 1 && c.channel_mask <= 0xFF, "channel_mask", c.channel_mask,
          "1 to 255");
  require(c.record_length >= 2 && c.record_length % 2 == 0, "record_length", c.record_length,
          "must be even and at least 2");
  // Event size in 32-bit words: 4 words plus two samples per word, 4 + 8 * 2500 / 2 = 10004 by
  // default. The even record_length makes the division exact. The product is formed in 64 bits, so
  // a length of 4000000000 is seen as too large and does not wrap to a small number; with 8
  // channels the longest record is 67108862 samples.
  uint64_t const words = 4 + uint64_t{c.enabledChannels()} * c.record_length / 2;
  require(words <= max_event_size_words, "record_length", c.record_length,
          "the board event does not fit the 28-bit event size");
  // triggerSample() subtracts this from 100 in unsigned arithmetic, where a larger value would
  // wrap.
  require(c.post_trigger <= 100, "post_trigger", c.post_trigger, "0 to 100 percent");
  // noiseConfig() divides by this rate, so 0 must not pass.
  require(c.sample_rate_MHz >= 1 && c.sample_rate_MHz <= 0xFFFF, "sample_rate_MHz",
          c.sample_rate_MHz, "1 to 65535");
  require(c.noise_pool_samples <= max_noise_pool, "noise_pool_samples", c.noise_pool_samples,
          "at most 268435456");
}

void validateTiming(DetectorSimConfig const& c) {
  requirePositive(c.trigger_rate_hz, "trigger_rate_hz");
  require(c.trigger_rate_hz <= 5e7, "trigger_rate_hz", c.trigger_rate_hz,
          "at most one trigger per 20 ns tick");
  // The member is signed, so a negative time is refused here and not taken for a huge one; the
  // upper limit is what 32 unsigned bits hold.
  require(c.start_time >= 0 && c.start_time < (int64_t{1} << 32), "start_time", c.start_time,
          "seconds since 1970, 0 to 4294967295");
  requireAtLeast(c.readout_latency_us, 0.0, "readout_latency_us");
  require(c.readout_latency_us <= 1e9, "readout_latency_us", c.readout_latency_us,
          "at most 1000 s");
}

void validatePickup(DetectorSimConfig const& c) {
  // The lists pair up by index and noiseConfig() reads pickup_amplitude[i] without a bounds check,
  // so unequal lengths must fail here. Two empty lists pass and give no pickup lines.
  require(c.pickup_MHz.size() == c.pickup_amplitude.size(), "pickup_amplitude",
          c.pickup_amplitude.size(), "one amplitude per pickup_MHz frequency");
  require(c.pickup_MHz.size() <= NoiseSource::max_lines, "pickup_MHz", c.pickup_MHz.size(),
          "at most 16 lines");
  for (double f : c.pickup_MHz)
    require(std::isfinite(f) && f > 0.0 && f <= 1e6, "pickup_MHz", f,
            "each above 0 and at most 1e6");
  for (double a : c.pickup_amplitude)
    require(std::isfinite(a) && a >= 0.0 && a <= 4095.0, "pickup_amplitude", a,
            "each 0 to 4095 V1720 counts");
}

void validatePreamp(DetectorSimConfig const& c) {
  double const tau = c.preamp_tau_samples;
  require(tau == 0.0 || (std::isfinite(tau) && tau >= 1.0 && tau <= 1e9), "preamp_tau_samples", tau,
          "0 (none) or 1 to 1e9 samples");
  // With the decays off, the other preamp keys are not checked.
  if (tau == 0.0) return;
  // Strictly below tau: with the default rise of 4, a tau of 4 or less needs a smaller
  // preamp_rise_samples as well.
  require(std::isfinite(c.preamp_rise_samples) && c.preamp_rise_samples > 0.0 &&
              c.preamp_rise_samples < tau,
          "preamp_rise_samples", c.preamp_rise_samples, "above 0 and below preamp_tau_samples");
  // Bounds the mean number of steps within one decay time. At tau = 1000 the rate may reach 0.1; a
  // rate of 0.2 gives 200 and fails.
  require(std::isfinite(c.preamp_rate) && c.preamp_rate >= 0.0 && c.preamp_rate * tau <= 100.0,
          "preamp_rate", c.preamp_rate, "at least 0, times preamp_tau_samples at most 100");
  require(std::isfinite(c.preamp_amplitude) && std::fabs(c.preamp_amplitude) <= 4095.0,
          "preamp_amplitude", c.preamp_amplitude, "within +-4095 V1720 counts");
  require(std::isfinite(c.preamp_amplitude_sd) && c.preamp_amplitude_sd >= 0.0 &&
              c.preamp_amplitude_sd <= 4095.0,
          "preamp_amplitude_sd", c.preamp_amplitude_sd, "0 to 4095 V1720 counts");
}

// Applies to both noise models: a bad walk_sd is refused even with noise_model "pool".
void validateNoise(DetectorSimConfig const& c) {
  require(c.noise_model == "correlated" || c.noise_model == "pool", "noise_model", c.noise_model,
          "\"correlated\" or \"pool\"");
  requireAtLeast(c.noise_sd, 0.0, "noise_sd");
  require(c.noise_sd <= 4095.0, "noise_sd", c.noise_sd, "at most 4095 V1720 counts");
  require(std::isfinite(c.noise_smoothing) && c.noise_smoothing >= 0.0 && c.noise_smoothing <= 1.0,
          "noise_smoothing", c.noise_smoothing, "0 to 1");
  requireAtLeast(c.walk_sd, 0.0, "walk_sd");
  require(c.walk_sd <= 4095.0, "walk_sd", c.walk_sd, "at most 4095 V1720 counts");
  require(
      std::isfinite(c.walk_tau_samples) && c.walk_tau_samples >= 1.0 && c.walk_tau_samples <= 1e12,
      "walk_tau_samples", c.walk_tau_samples, "1 to 1e12 samples");
  validatePickup(c);
  validatePreamp(c);
}

void validateWaveforms(DetectorSimConfig const& c) {
  require(std::isfinite(c.baseline) && c.baseline >= 0.0 && c.baseline <= 4095.0, "baseline",
          c.baseline, "0 to 4095 V1720 counts");
  requireAtLeast(c.spe_amplitude, 0.0, "spe_amplitude");
  requireAtLeast(c.spe_amplitude_sd, 0.0, "spe_amplitude_sd");
  requirePositive(c.pulse_tau, "pulse_tau");
  require(c.pulse_tau <= max_samples, "pulse_tau", c.pulse_tau, "at most 100000 samples");
  requireAtLeast(c.dark_rate, 0.0, "dark_rate");
  requireAtLeast(c.laser_mean_pe, 0.0, "laser_mean_pe");
  requireAtLeast(c.laser_jitter, 0.0, "laser_jitter");
  require(c.laser_jitter <= max_samples, "laser_jitter", c.laser_jitter, "at most 100000 samples");
  require(std::isfinite(c.light_delay_samples) && std::fabs(c.light_delay_samples) <= 1e9,
          "light_delay_samples", c.light_delay_samples, "within +-1e9 samples");
  // Needs no isfinite(): a NaN fails both comparisons, and infinity fails the second.
  require(c.tpc_channel_fraction >= 0.0 && c.tpc_channel_fraction <= 1.0, "tpc_channel_fraction",
          c.tpc_channel_fraction, "0 to 1");
  requireAtLeast(c.tpc_pulse_amplitude, 0.0, "tpc_pulse_amplitude");
  requireAtLeast(c.tpc_pulse_amplitude_sd, 0.0, "tpc_pulse_amplitude_sd");
  requirePositive(c.tpc_pulse_tau, "tpc_pulse_tau");
  require(c.tpc_pulse_tau <= max_samples, "tpc_pulse_tau", c.tpc_pulse_tau,
          "at most 100000 samples");
  validateNoise(c);
  requireAtLeast(c.tdc_mean_hits, 0.0, "tdc_mean_hits");
  require(c.tdc_mean_hits <= 1000.0, "tdc_mean_hits", c.tdc_mean_hits, "at most 1000");
}

void validateCorruption(DetectorSimConfig const& c) {
  bool const digitizer = c.corruption == "sequence_id" || c.corruption == "event_counter" ||
                         c.corruption == "adc_count";
  require(digitizer || c.corruption == "trigger_counter", "corruption", c.corruption,
          "one of sequence_id, event_counter, adc_count, trigger_counter");
  // A digitizer corruption alters a V1720 fragment, so one must exist, but only once corrupt_every
  // turns it on: the default "event_counter" passes with boards = 0 and corrupt_every = 0. The
  // name is checked above in either case.
  require(!(digitizer && c.corrupt_every > 0 && c.boards == 0), "corruption", c.corruption,
          "needs at least one V1720 board");
}

// Without the table the default mix stays. Negative weights are stored as given and left to
// validateMix().
void readMix(fhicl::ParameterSet const& ps, DetectorSimConfig::TriggerMix& m) {
  fhicl::ParameterSet mix;
  if (!ps.get_if_present("trigger_mix", mix)) return;
  // Clears the defaults first; otherwise { tpc: 2 } would keep laser and random at 1. An empty
  // table therefore leaves every weight 0 and fails in validateMix().
  m = DetectorSimConfig::TriggerMix{0.0, 0.0, 0.0, 0.0, 0.0};
  for (auto const& name : mix.get_names()) {
    // Converted before the name is compared, so a weight of the wrong type throws fhicl::exception
    // even under an unknown name.
    double const w = mix.get<double>(name);
    if (name == "laser")
      m.laser = w;
    else if (name == "random")
      m.random = w;
    else if (name == "tpc")
      m.tpc = w;
    else if (name == "pulser")
      m.pulser = w;
    else if (name == "external")
      m.external = w;
    else
      throw cet::exception("DetectorSimConfig")
          << "detector simulation: unknown trigger type \"" << name
          << "\" in \"trigger_mix\" (known: laser, random, tpc, pulser, external)";
  }
}

// The member's current value is the fallback, so a missing key leaves it unchanged. Its type
// selects the conversion, which is why a negative number for an unsigned member fails here, before
// validate() runs.
template <class T>
void read(fhicl::ParameterSet const& ps, char const* key, T& member) {
  member = ps.get<T>(key, member);
}

// Each key string repeats its member's name. A new member needs a line here or in readWaveforms(),
// or it keeps its default whatever the parameter set says.
void readRunAndLayout(fhicl::ParameterSet const& ps, DetectorSimConfig& c) {
  read(ps, "run", c.run);
  read(ps, "subRun", c.subRun);
  read(ps, "firstEvent", c.firstEvent);
  read(ps, "numberEvents", c.numberEvents);
  read(ps, "seed", c.seed);
  read(ps, "boards", c.boards);
  read(ps, "v1724_boards", c.v1724_boards);
  read(ps, "channel_mask", c.channel_mask);
  read(ps, "record_length", c.record_length);
  read(ps, "post_trigger", c.post_trigger);
  read(ps, "sample_rate_MHz", c.sample_rate_MHz);
  read(ps, "trigger_rate_hz", c.trigger_rate_hz);
  read(ps, "start_time", c.start_time);
  read(ps, "readout_latency_us", c.readout_latency_us);
  read(ps, "tdc_mean_hits", c.tdc_mean_hits);
  read(ps, "noise_pool_samples", c.noise_pool_samples);
  read(ps, "corrupt_every", c.corrupt_every);
  read(ps, "corruption", c.corruption);
}

void readWaveforms(fhicl::ParameterSet const& ps, DetectorSimConfig& c) {
  read(ps, "baseline", c.baseline);
  read(ps, "noise_model", c.noise_model);
  read(ps, "noise_sd", c.noise_sd);
  read(ps, "noise_smoothing", c.noise_smoothing);
  read(ps, "walk_sd", c.walk_sd);
  read(ps, "walk_tau_samples", c.walk_tau_samples);
  // A given list replaces the whole default list. One frequency without pickup_amplitude leaves
  // three default amplitudes, which validatePickup() rejects.
  read(ps, "pickup_MHz", c.pickup_MHz);
  read(ps, "pickup_amplitude", c.pickup_amplitude);
  read(ps, "preamp_tau_samples", c.preamp_tau_samples);
  read(ps, "preamp_rise_samples", c.preamp_rise_samples);
  read(ps, "preamp_rate", c.preamp_rate);
  read(ps, "preamp_amplitude", c.preamp_amplitude);
  read(ps, "preamp_amplitude_sd", c.preamp_amplitude_sd);
  read(ps, "spe_amplitude", c.spe_amplitude);
  read(ps, "spe_amplitude_sd", c.spe_amplitude_sd);
  read(ps, "pulse_tau", c.pulse_tau);
  read(ps, "dark_rate", c.dark_rate);
  read(ps, "laser_mean_pe", c.laser_mean_pe);
  read(ps, "laser_jitter", c.laser_jitter);
  read(ps, "light_delay_samples", c.light_delay_samples);
  read(ps, "tpc_channel_fraction", c.tpc_channel_fraction);
  read(ps, "tpc_pulse_amplitude", c.tpc_pulse_amplitude);
  read(ps, "tpc_pulse_amplitude_sd", c.tpc_pulse_amplitude_sd);
  read(ps, "tpc_pulse_tau", c.tpc_pulse_tau);
}

}  // namespace

void DetectorSimConfig::validate() const {
  validateLayout(*this);
  validateMix(trigger_mix);
  validateTiming(*this);
  validateWaveforms(*this);
  validateCorruption(*this);
}

// Bits above the low 8 are masked off, so the result is at most 8 even before validation; 0x0F
// gives 4.
unsigned DetectorSimConfig::enabledChannels() const {
  return static_cast<unsigned>(std::bitset<8>(channel_mask & 0xFFu).count());
}

uint64_t DetectorSimConfig::expectedAdcValues() const {
  return uint64_t{enabledChannels()} * record_length;
}

// Rounds down to a whole sample; the defaults give 20 * 2500 / 100 = 500. With post_trigger = 0
// the result equals record_length, one past the last sample.
uint32_t DetectorSimConfig::triggerSample() const {
  return static_cast<uint32_t>(uint64_t{100 - post_trigger} * record_length / 100);
}

// Levels are configured in 12-bit counts and scaled by 2^(adc_bits - 12): 1 for 12 bits, 4 for 14,
// so the default baseline 3600 becomes 14400. Smoothing, time constants and rates do not depend on
// the count size and are copied unscaled.
NoiseSource::Config DetectorSimConfig::noiseConfig(unsigned adc_bits) const {
  double const scale = std::ldexp(1.0, static_cast<int>(adc_bits) - 12);
  NoiseSource::Config n;
  n.adc_bits = adc_bits;
  n.baseline = baseline * scale;
  n.white_sd = noise_sd * scale;
  n.smoothing = noise_smoothing;
  n.walk_sd = walk_sd * scale;
  n.walk_tau = walk_tau_samples;
  for (std::size_t i = 0; i < pickup_MHz.size(); ++i) {
    // A line above half the sampling rate shows at its alias, as on the board.
    double cycles = std::fmod(pickup_MHz[i] / sample_rate_MHz, 1.0);
    // fmod() has dropped the whole cycles per sample; a remainder above one half is mirrored. 240
    // MHz sampled at 250 MHz gives 0.96, then 0.04, the same as a 10 MHz line.
    if (cycles > 0.5) cycles = 1.0 - cycles;
    n.pickup.push_back({cycles, pickup_amplitude[i] * scale});
  }
  n.preamp_tau = preamp_tau_samples;
  n.preamp_rise = preamp_rise_samples;
  n.preamp_rate = preamp_rate;
  n.preamp_amplitude = preamp_amplitude * scale;
  n.preamp_amplitude_sd = preamp_amplitude_sd * scale;
  return n;
}

// validate() must come after all three readers, when every member has its final value.
DetectorSimConfig detectorSimConfig(fhicl::ParameterSet const& ps) {
  DetectorSimConfig c;
  readRunAndLayout(ps, c);
  readWaveforms(ps, c);
  readMix(ps, c.trigger_mix);
  c.validate();
  return c;
}

}  // namespace tarn
