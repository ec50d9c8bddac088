// V172xFragment: a read-only view of one CAEN V1720/V1724 digitizer event held
// in the payload of an artdaq::Fragment (16-byte header, then the samples of the
// enabled channels, one block per channel in increasing channel number), and
// V172xFragment::metadata, the board-configuration record carried as the
// fragment's artdaq metadata.
//
// The overlay trusts the header. Callers must keep the fragment alive and
// unchanged while the overlay is used, and should pass the fragment through
// checkV172xFragment (FragmentCheck.hh) before trusting it when it comes from
// outside: a payload shorter than the header, an event_size below 4 or beyond
// the payload makes the sample pointers run off the fragment.
#ifndef tarndaq_DAQ_V172xFragment_hh
#define tarndaq_DAQ_V172xFragment_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DAQ/AdcTypes.hh"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarn {

class V172xFragment {
 public:
  // The four 32-bit words at the start of the payload. Fields are read with a
  // shift and a mask so that the layout does not depend on the compiler's
  // bitfield ordering.
  struct Header {
    typedef uint8_t channel_mask_t;
    typedef uint16_t pattern_t;
    typedef uint8_t board_id_t;
    typedef uint32_t event_counter_t;
    typedef uint32_t trigger_time_tag_t;

    // Length of the header in 32-bit words.
    static constexpr std::size_t size_words = 4;

    // Event size in 32-bit words, header included: word 0, bits 0-27.
    std::size_t event_size() const { return word[0] & 0x0FFFFFFFu; }
    // Bit n set: channel n's samples are present. Word 1, bits 0-7.
    channel_mask_t channel_mask() const { return static_cast<channel_mask_t>(word[1] & 0xFFu); }
    // Carried unchanged: word 1, bits 8-23.
    pattern_t pattern() const { return static_cast<pattern_t>((word[1] >> 8) & 0xFFFFu); }
    // Board number 0-31: word 1, bits 27-31.
    board_id_t board_id() const { return static_cast<board_id_t>(word[1] >> 27); }
    // The board's 24-bit event counter: word 2, bits 0-23.
    event_counter_t event_counter() const { return word[2] & 0x00FFFFFFu; }
    // Word 3 as a whole.
    trigger_time_tag_t trigger_time_tag() const { return word[3]; }

    uint32_t word[size_words];
  };
  static_assert(sizeof(Header) == 16, "the digitizer header is four 32-bit words");
  static_assert(std::is_standard_layout<Header>::value && std::is_trivial<Header>::value,
                "Header must be a plain overlay");

  // Board configuration record, 32 bytes without gaps, stored as the
  // fragment's artdaq metadata (setMetadata / metadata<V172xFragment::metadata>()).
  struct metadata {
    // Length of the record in 32-bit words.
    static constexpr std::size_t size_words = 8;

    uint32_t serial_number;
    char roc_firmware[6];      // opaque bytes
    char amc_firmware[6];      // opaque bytes
    uint8_t v17xx_model;       // model code, not interpreted
    uint8_t sample_bits;       // ADC resolution in bits
    uint16_t sample_rate_MHz;  // samples per microsecond
    uint32_t record_length;    // samples per channel in the acquisition window
    uint16_t post_trigger;     // percent of the window after the trigger
    uint16_t unused[3];
  };
  static_assert(sizeof(metadata) == 32, "the metadata record is 32 bytes");
  static_assert(offsetof(metadata, serial_number) == 0, "metadata layout");
  static_assert(offsetof(metadata, roc_firmware) == 4, "metadata layout");
  static_assert(offsetof(metadata, amc_firmware) == 10, "metadata layout");
  static_assert(offsetof(metadata, v17xx_model) == 16, "metadata layout");
  static_assert(offsetof(metadata, sample_bits) == 17, "metadata layout");
  static_assert(offsetof(metadata, sample_rate_MHz) == 18, "metadata layout");
  static_assert(offsetof(metadata, record_length) == 20, "metadata layout");
  static_assert(offsetof(metadata, post_trigger) == 24, "metadata layout");
  static_assert(offsetof(metadata, unused) == 26, "metadata layout");
  static_assert(std::is_trivially_copyable<metadata>::value, "metadata is copied bytewise");

  // Binds the overlay to f; checks nothing. f must outlive the overlay.
  explicit V172xFragment(artdaq::Fragment const& f) : data_(f) {}

  // Header word 0, bits 0-27: event size in 32-bit words, header included.
  std::size_t event_size() const { return header_()->event_size(); }
  // Header word 1, bits 27-31.
  Header::board_id_t board_id() const { return header_()->board_id(); }
  // Header word 2, bits 0-23.
  Header::event_counter_t event_counter() const { return header_()->event_counter(); }
  // Header word 1, bits 0-7.
  Header::channel_mask_t channel_mask() const { return header_()->channel_mask(); }
  // Header word 1, bits 8-23.
  Header::pattern_t pattern() const { return header_()->pattern(); }
  // Header word 3.
  Header::trigger_time_tag_t trigger_time_tag() const { return header_()->trigger_time_tag(); }

  // Header length in 32-bit words: 4.
  static std::size_t header_size_words() { return Header::size_words; }
  // Samples in the whole event: (event_size - 4) * 2. Meaningful only when
  // event_size is at least 4.
  std::size_t total_adc_values() const {
    return (event_size() - header_size_words()) * adcs_per_word_();
  }
  // First sample: 16 bytes after the payload start.
  adc_type const* dataBegin() const { return reinterpret_cast<adc_type const*>(header_() + 1); }
  // One past the last sample: dataBegin() + total_adc_values().
  adc_type const* dataEnd() const { return dataBegin() + total_adc_values(); }

  // Number of bits set in channel_mask, i.e. of channel blocks in the event.
  unsigned enabled_channels() const;
  // Whether bit ch of channel_mask is set; false for ch outside 0-7.
  bool channel_present(int ch) const;
  // Samples per channel block: total_adc_values() / enabled_channels(),
  // truncated; 0 when no channel is enabled (rather than a division by zero).
  std::size_t adc_values_for_channel() const {
    unsigned const n = enabled_channels();
    return n == 0 ? 0 : total_adc_values() / n;
  }
  // Start of channel ch's block: dataBegin() plus one block for every enabled
  // channel below ch. For an absent channel this is where its block would
  // start, so chDataEnd(ch) - chDataBegin(ch) is still the per-channel count.
  // ch below 0 is taken as 0, above 8 as 8.
  adc_type const* chDataBegin(int ch) const;
  // chDataBegin(ch) + adc_values_for_channel().
  adc_type const* chDataEnd(int ch) const { return chDataBegin(ch) + adc_values_for_channel(); }

 protected:
  // Samples per 32-bit word: 2.
  static std::size_t adcs_per_word_() { return 2; }
  // The header at the start of the payload.
  Header const* header_() const { return reinterpret_cast<Header const*>(data_.dataBegin()); }

 private:
  artdaq::Fragment const& data_;
};

}  // namespace tarn

#endif
