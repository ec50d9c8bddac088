// Word and sample types of the compression library, the block-size constants
// and Properties_t<N>, the linear model of an N-bit digitizer channel's range.
#ifndef tarndaq_Compression_Properties_hh
#define tarndaq_Compression_Properties_hh

#include "tarndaq/DAQ/AdcTypes.hh"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// One word of a compressed bit stream ("register").
typedef uint64_t reg_type;
// A compressed bit stream: bit k is bit (k mod 64) of word k / 64.
typedef std::vector<reg_type> DataVec;
// Analogue signal values before digitisation.
typedef std::vector<double> SignalVec;

constexpr std::size_t reg_size_bits = 64;
constexpr std::size_t chunk_size_bytes = 65536;
constexpr std::size_t chunk_size_counts = chunk_size_bytes / sizeof(adc_type);
constexpr std::size_t chunk_size_regs = chunk_size_bytes / sizeof(reg_type);

// A digitizer channel whose analogue range [signal_low, signal_high] maps
// linearly onto the counts [0, 2^N]. Stateless; N is the ADC resolution.
template <unsigned N>
struct Properties_t {
  static_assert(N >= 1 && N <= 16, "ADC resolution must fit an adc_type");

  static constexpr adc_type count_max() { return static_cast<adc_type>(1u << N); }
  static constexpr adc_type count_min() { return 0; }
  static constexpr double signal_low() { return -20.0; }
  static constexpr double signal_high() { return 140.0; }
  static constexpr double adc_low() { return static_cast<double>(count_min()); }
  static constexpr double adc_high() { return static_cast<double>(1u << N); }
  static constexpr double m() { return (adc_high() - adc_low()) / (signal_high() - signal_low()); }
  static constexpr double b() { return -signal_low() * m(); }

  // The count of signal value sig: clamped to the signal range, mapped
  // linearly, truncated toward zero; the top of the range gives 2^N. A NaN
  // (no signal value at all) gives count_min() instead of an undefined cast.
  static adc_type signalToADC(double sig) {
    if (sig != sig) return count_min();
    double x = sig;
    if (signal_low() > sig)
      x = signal_low();
    else if (sig > signal_high())
      x = signal_high();
    return static_cast<adc_type>(static_cast<int32_t>(m() * x + b()));
  }
};

}  // namespace tarn

#endif
