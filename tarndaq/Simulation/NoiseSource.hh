// NoiseSource: the baseline of a digitizer channel with realistic noise, one
// record at a time, as a pure function of the record's key: white Gaussian
// noise, a slow random walk that the board's baseline restoration pulls back
// (an Ornstein-Uhlenbeck process), pickup lines (sinusoids of fixed frequency
// and amplitude whose phase is new in every record), and optionally the slow
// exponential decays of a charge-sensitive preamplifier: steps of random
// height at random times, each decaying with a long time constant, as earlier
// steps still do at the start of the record. No two keys give the same noise,
// so records never repeat across channels and events.
//
// Cost: about a nanosecond per sample (bench/noise_source_bench). The record
// is made in chunks of 256 samples in a float buffer: Gaussian noise from a
// 4096-entry table of normal quantiles indexed by 12 random bits of
// xoshiro256+ (four samples per 64-bit draw, tails cut at 3.5 sd) through a
// three-tap filter when smoothed, the walk at
// one point per 16 samples joined by straight lines, the pickup lines from
// sine and cosine tables of one chunk turned to each chunk's phase, and the
// decays from tables of powers of the decay factors; the filter, the walk,
// the baseline and the rounding then go in one pass.
//
// Thread-safe after construction (fill() keeps its state on the stack).
#ifndef tarndaq_Simulation_NoiseSource_hh
#define tarndaq_Simulation_NoiseSource_hh

#include "tarndaq/DAQ/AdcTypes.hh"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

class NoiseSource {
 public:
  // One pickup line: frequency in cycles per sample (0 to 0.5) and amplitude
  // (counts).
  struct Line {
    double cycles_per_sample = 0.0;
    double amplitude = 0.0;
  };
  // Every level in ADC counts of the board, every time in samples.
  struct Config {
    unsigned adc_bits = 12;    // samples clamped to [0, 2^adc_bits - 1]; 1 to 16
    double baseline = 3600.0;  // mean level, 0 to 2^adc_bits - 1
    double white_sd = 1.2;     // Gaussian noise of the front end, sd
    // Its colour: 0 white; s in (0, 1] smooths it as a front end of limited
    // bandwidth does, x[i] + s x[i-1] + s^2 x[i-2] scaled back to white_sd
    // (neighbouring samples correlated by (s + s^3) / (1 + s^2 + s^4), at
    // most 2/3).
    double smoothing = 0.5;
    double walk_sd = 1.0;      // the random walk's stationary sd
    double walk_tau = 4000.0;  // its time constant (the baseline restoration's), >= 1
    std::vector<Line> pickup;  // at most max_lines
    // Preamplifier decays: none when preamp_tau is 0; otherwise steps at
    // preamp_rate per sample (preamp_rate * preamp_tau at most 100), heights
    // Gaussian (preamp_amplitude, preamp_amplitude_sd), each rising with time
    // constant preamp_rise and decaying with preamp_tau (> preamp_rise):
    // height * (exp(-t / preamp_tau) - exp(-t / preamp_rise)).
    double preamp_tau = 0.0;
    double preamp_rise = 4.0;
    double preamp_rate = 0.0;
    double preamp_amplitude = 200.0;
    double preamp_amplitude_sd = 50.0;
  };

  static constexpr std::size_t max_lines = 16;
  static constexpr std::size_t chunk = 256;  // samples made at a time
  static constexpr std::size_t knot = 16;    // samples between points of the walk

  // Checks cfg and makes the tables. Throws cet::exception "NoiseSourceConfig"
  // naming the field when a value is out of range or not finite.
  explicit NoiseSource(Config const& cfg);

  Config const& config() const { return cfg_; }

  // Writes n samples of the record with this key to out, digitised (rounded
  // to the nearest count and clamped to the ADC range). Throws nothing.
  void fill(adc_type* out, std::size_t n, uint64_t key) const;

 private:
  struct LineTables {
    double amplitude = 0.0;
    double turn_sin = 0.0, turn_cos = 1.0;  // of the phase advance over one chunk
    std::array<float, chunk> sin{}, cos{};  // of the phase advance over j samples
  };
  struct Record;

  Record start(uint64_t key) const;
  // The scratch of one chunk.
  struct Chunk {
    alignas(32) float raw[chunk + 2];  // unit normal values, two of the chunk before first
    alignas(32) float sum[chunk];      // the pickup lines and the preamplifier decays
    float walk[chunk / knot];          // the walk at each knot of the chunk
    float rise[chunk / knot];          // and its change to the next knot
  };

  void drawRaw(Record& r, Chunk& c) const;
  void drawWalk(Record& r, Chunk& c) const;
  void addPickup(Record const& r, float* buf) const;
  void turnLines(Record& r) const;
  void addPreamp(Record& r, std::size_t at, float* buf) const;
  // The last pass, with the chunk's sum (the pickup lines, the
  // preamplifier) when Sum.
  template <bool Sum>
  void finish(Chunk const& c, std::size_t m, adc_type* out) const;

  Config cfg_;
  std::vector<float> unit_;             // normal quantiles
  std::array<float, 3> taps_{};         // of the smoothing filter, times white_sd
  double walk_a_ = 0.0, walk_s_ = 0.0;  // walk step: x' = a x + s g
  std::vector<LineTables> lines_;
  double decay_ = 0.0, rise_ = 0.0;                    // per-sample factors of the preamplifier
  std::array<float, chunk> decay_pow_{}, rise_pow_{};  // factor^j, j < chunk
  std::array<double, chunk + 1> decay_far_{}, rise_far_{};  // factor^j, j <= chunk
};

}  // namespace tarn

#endif
