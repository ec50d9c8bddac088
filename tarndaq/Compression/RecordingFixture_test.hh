// Test fixture: samples shaped like a digitizer's recording rather than white
// noise: correlated baseline noise (a first-order autoregressive process, as
// low-frequency pickup and preamplifier decays give) around a baseline, with
// sparse negative pulses that decay exponentially. Integer arithmetic only,
// so that the samples are the same with every compiler and library.
#ifndef tarndaq_Compression_RecordingFixture_test_hh
#define tarndaq_Compression_RecordingFixture_test_hh

#include "tarndaq/Compression/Properties.hh"

#include <cstddef>
#include <cstdint>

namespace tarn::testing {

struct RecordingShape {
  uint64_t seed = 1;
  std::size_t samples = 200000;
  unsigned bits = 12;             // ADC width: samples are clamped to 0 .. 2^bits - 1
  int64_t baseline = 3600;        // pulses go down from here
  int64_t correlation_256 = 230;  // noise correlation from one sample to the next, in 1/256
  int64_t innovation_256 = 256;   // half-range of each of the four uniform steps, in 1/256 ADC
  uint64_t pulse_gap = 2000;      // mean number of samples between pulses
  int64_t pulse_height = 400;     // largest pulse amplitude in ADC counts
  int64_t decay_256 = 240;        // pulse amplitude kept per sample, in 1/256
};

// splitmix64: a small generator whose output is fixed by its seed.
class FixtureRandom {
 public:
  explicit FixtureRandom(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [-half, half].
  int64_t symmetric(int64_t half) {
    return static_cast<int64_t>(next() % static_cast<uint64_t>(2 * half + 1)) - half;
  }

 private:
  uint64_t state_;
};

// The samples of a recording of the given shape.
inline ADCCountVec makeRecording(RecordingShape const& s) {
  FixtureRandom rng(s.seed);
  int64_t const top = (int64_t{1} << s.bits) - 1;
  int64_t noise = 0;  // in 1/256 ADC counts
  int64_t pulse = 0;  // in 1/256 ADC counts
  ADCCountVec out;
  out.reserve(s.samples);
  for (std::size_t i = 0; i < s.samples; ++i) {
    int64_t step = 0;
    for (int k = 0; k < 4; ++k) step += rng.symmetric(s.innovation_256);
    noise = noise * s.correlation_256 / 256 + step;
    pulse = pulse * s.decay_256 / 256;
    if (rng.next() % s.pulse_gap == 0)
      pulse += 256 * (s.pulse_height / 2 + rng.symmetric(s.pulse_height / 4) + s.pulse_height / 4);
    int64_t v = s.baseline + (noise - pulse) / 256;
    v = v < 0 ? 0 : (v > top ? top : v);
    out.push_back(static_cast<adc_type>(v));
  }
  return out;
}

}  // namespace tarn::testing

#endif
