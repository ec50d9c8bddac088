// The contents of one V1495 trigger fragment, decoded and copied out of the
// fragment: every field of the 13-word trigger record and the metadata record
// (readout time, serial number) when the fragment carries one.
#ifndef tarndaq_DataAccess_Trigger_hh
#define tarndaq_DataAccess_Trigger_hh

#include "artdaq-core/Data/Fragment.hh"

#include <cstdint>
#include <optional>

namespace tarn {
namespace data {

// GPS fine time ticks per second (20 ns ticks).
constexpr double kGpsTicksPerSecond = 50000000.0;

struct TriggerMetadata {
  int64_t trigger_time_sec = 0;   // host time of the readout, seconds since 1970 UTC
  int64_t trigger_time_usec = 0;  // and microseconds
  uint16_t serial = 0;
  uint8_t firmware_version = 0;
  int8_t threshold = 0;
};

struct TriggerData {
  uint16_t run_number = 0;
  uint32_t trigger_type = 0;  // 0 to 15
  uint32_t trigger_counter = 0;
  uint32_t gps_coarse = 0;  // whole seconds
  uint32_t gps_fine = 0;    // 20 ns ticks
  uint32_t gps_pps = 0;
  uint64_t trigger_pattern = 0;  // 40 bits, bit n: global channel n
  uint32_t status_register = 0;
  uint32_t trigger_mask = 0;
  uint32_t majority_setup = 0;
  uint32_t total_inhibit_time_us = 0;
  uint32_t incremental_inhibit_time_20ns = 0;
  uint32_t live_time_20ns = 0;
  std::optional<TriggerMetadata> metadata;

  // The GPS time in seconds: gps_coarse + gps_fine / 50e6. A double keeps
  // 20 ns steps apart over the 24-bit range of gps_coarse.
  double gpsSeconds() const { return gps_coarse + gps_fine / kGpsTicksPerSecond; }
};

// Decodes f as a V1495 fragment after checking that its payload holds the
// trigger record. Throws cet::exception "BadFragment" when it does not, or
// when its metadata is shorter than the 24-byte record.
TriggerData decodeTrigger(artdaq::Fragment const& f);

}  // namespace data
}  // namespace tarn

#endif
