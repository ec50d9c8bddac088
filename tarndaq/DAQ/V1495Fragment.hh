// V1495Fragment: a read-only view of the CAEN V1495 trigger module's event (13
// 32-bit words: trigger type and counter, run number, GPS time, the 40-channel
// TPC trigger pattern, inhibit and live times), and V1495Fragment::metadata, the
// record the board reader attaches as artdaq metadata.
//
// The overlay checks neither the fragment type nor the payload size: callers
// make sure the payload holds the 13 words (checkV1495Fragment in
// FragmentCheck.hh) and keep the fragment alive while the overlay is used.
#ifndef tarndaq_DAQ_V1495Fragment_hh
#define tarndaq_DAQ_V1495Fragment_hh

#include "artdaq-core/Data/Fragment.hh"

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarn {

class V1495Fragment {
 public:
  typedef uint16_t run_number_t;
  typedef uint32_t register_t;
  typedef uint64_t trigger_pattern_t;
  typedef uint32_t count_t;

  // The values trigger_type() yields that have a name; 0, 1, 6 and 10-15 are
  // returned unchanged without one.
  enum trigger_types : uint32_t {
    laser = 2,
    external = 3,
    pulser = 4,
    random = 5,
    tpc = 7,
    veto_ls = 8,
    veto_cw = 9
  };

  // Board configuration and readout time, 24 bytes.
  struct metadata {
    timeval trigger_time;  // host time at readout
    uint16_t serial;       // board serial number
    uint8_t firmware_version;
    int8_t threshold;
    uint32_t unused;
  };
  static_assert(sizeof(metadata) == 24, "the V1495 metadata record is 24 bytes");
  static_assert(offsetof(metadata, serial) == 16, "metadata layout");
  static_assert(offsetof(metadata, firmware_version) == 18, "metadata layout");
  static_assert(offsetof(metadata, threshold) == 19, "metadata layout");
  static_assert(offsetof(metadata, unused) == 20, "metadata layout");

  // Binds the overlay to f; checks nothing. f must outlive the overlay.
  explicit V1495Fragment(artdaq::Fragment const& f) : data_(f) {}

  // Word 0, bits 16-31.
  run_number_t run_number() const { return pod_()->run_number(); }
  // Word 1, bits 12-15 (the top four bits of trigger_id): 0 to 15.
  trigger_types trigger_type() const {
    return static_cast<trigger_types>((pod_()->trigger_id() >> 12) & 0xFu);
  }
  // Word 8.
  count_t trigger_counter() const { return pod_()->trigger_counter(); }
  // Word 3, bits 0-23: GPS time in whole seconds.
  count_t gps_coarse() const { return pod_()->gps_coarse(); }
  // Word 4: GPS time in 20 ns ticks.
  count_t gps_fine() const { return pod_()->gps_fine(); }
  // Word 5.
  count_t gps_pps() const { return pod_()->gps_pps(); }
  // Word 1, bits 16-31.
  register_t status_register() const { return pod_()->status_register(); }
  // Word 2, bits 0-15.
  register_t trigger_mask() const { return pod_()->trigger_mask(); }
  // Word 2, bits 16-31.
  register_t majority_setup() const { return pod_()->majority_setup(); }
  // Word 10, microseconds.
  count_t total_inhibit_time_us() const { return pod_()->total_inhibit_time_us(); }
  // Word 11, 20 ns units.
  count_t incremental_inhibit_time_20ns() const { return pod_()->incremental_inhibit_time_20ns(); }
  // Word 12, 20 ns units.
  count_t live_time_20ns() const { return pod_()->live_time_20ns(); }

  // The 40-bit TPC trigger pattern: bits 0-31 from word 6, bits 32-39 from
  // bits 0-7 of word 7.
  trigger_pattern_t trigger_pattern() const {
    return pod_()->tpc_trigger_pattern_low() |
           (static_cast<trigger_pattern_t>(pod_()->tpc_trigger_pattern_high()) << 32);
  }
  // Whether global TPC channel `channel` (board ID * 8 + channel, 0-39) took
  // part in the trigger: bit `channel` of trigger_pattern(). False outside 0-39.
  bool channel_in_trigger(int channel) const;

  // Payload length in 32-bit words.
  std::size_t event_size() const { return data_.dataSize() * 2; }
  // Length of the trigger record in 32-bit words: 13.
  static std::size_t pod_size() { return sizeof(POD) / sizeof(uint32_t); }
  // Whether the payload is long enough to hold the trigger record.
  bool fast_verify() const { return event_size() >= pod_size(); }

 protected:
  // The 13-word trigger record at the start of the payload, read with shifts
  // and masks.
  struct POD {
    uint32_t length() const { return word[0] & 0xFFu; }
    uint32_t fw_type() const { return (word[0] >> 8) & 0xFFu; }
    run_number_t run_number() const { return static_cast<run_number_t>(word[0] >> 16); }
    uint32_t trigger_id() const { return word[1] & 0xFFFFu; }
    register_t status_register() const { return word[1] >> 16; }
    register_t trigger_mask() const { return word[2] & 0xFFFFu; }
    register_t majority_setup() const { return word[2] >> 16; }
    count_t gps_coarse() const { return word[3] & 0x00FFFFFFu; }
    count_t gps_fine() const { return word[4]; }
    count_t gps_pps() const { return word[5]; }
    uint32_t tpc_trigger_pattern_low() const { return word[6]; }
    uint32_t tpc_trigger_pattern_high() const { return word[7] & 0xFFu; }
    count_t trigger_counter() const { return word[8]; }
    count_t total_inhibit_time_us() const { return word[10]; }
    count_t incremental_inhibit_time_20ns() const { return word[11]; }
    count_t live_time_20ns() const { return word[12]; }

    uint32_t word[13];
  };
  static_assert(sizeof(POD) == 52, "the V1495 record is 13 words");

  // The payload start, seen as the trigger record.
  POD const* pod_() const { return reinterpret_cast<POD const*>(data_.dataBegin()); }

 private:
  artdaq::Fragment const& data_;
};

}  // namespace tarn

#endif
