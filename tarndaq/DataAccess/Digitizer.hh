// The contents of one V1720/V1724 digitizer fragment, decoded and copied out
// of the fragment: the header fields, the board's metadata record when the
// fragment carries one, the enabled channels and every sample of the event.
// Readers of data files (the Python module, the HDF5 exporter) hold these
// rather than overlays, so that nothing points into a fragment that is gone.
#ifndef tarndaq_DataAccess_Digitizer_hh
#define tarndaq_DataAccess_Digitizer_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DAQ/AdcTypes.hh"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace data {

// The board configuration record (V172xFragment::metadata) with its firmware
// fields as the 6 bytes they hold.
struct DigitizerMetadata {
  uint32_t serial_number = 0;
  std::string roc_firmware;
  std::string amc_firmware;
  uint8_t v17xx_model = 0;
  uint8_t sample_bits = 0;
  uint16_t sample_rate_MHz = 0;
  uint32_t record_length = 0;
  uint16_t post_trigger = 0;
};

struct DigitizerData {
  uint32_t event_size = 0;  // 32-bit words, header included
  uint8_t board_id = 0;
  uint32_t event_counter = 0;
  uint8_t channel_mask = 0;
  uint16_t pattern = 0;
  uint32_t trigger_time_tag = 0;
  std::optional<DigitizerMetadata> metadata;
  // The enabled channels, in increasing number: the channel blocks of samples.
  std::vector<int> channels;
  // Every sample of the event, (event_size - 4) * 2 of them, in the order of
  // the fragment: one block per enabled channel.
  std::vector<adc_type> samples;

  // Samples per channel block. Throws cet::exception "BadFragment", naming the
  // board and event counter, when the samples do not split into equal blocks
  // over the enabled channels (or there are samples but no enabled channel):
  // a channel view would drop samples.
  std::size_t samplesPerChannel() const;
};

// Decodes f as a digitizer fragment after checking that its header fits its
// payload. Throws cet::exception "BadFragment" (from checkV172xFragment) when
// it does not, or when its metadata is shorter than the 32-byte record.
DigitizerData decodeDigitizer(artdaq::Fragment const& f);

}  // namespace data
}  // namespace tarn

#endif
