// The digitizer sample type shared by the overlays and the compression library.
#ifndef tarndaq_DAQ_AdcTypes_hh
#define tarndaq_DAQ_AdcTypes_hh

#include <cstdint>
#include <vector>

namespace tarn {

// One ADC sample of a V1720 (12-bit) or V1724 (14-bit) digitizer.
typedef uint16_t adc_type;
// A run of samples.
typedef std::vector<adc_type> ADCCountVec;

}  // namespace tarn

#endif
