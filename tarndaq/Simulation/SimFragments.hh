// Builders of the fragments the detector simulation delivers: digitizer
// (V1720/V1724) fragments with a consistent header and metadata, the V1495
// trigger fragment and the V1190 TDC fragment, each stamped with the DAQ's
// fragment type code and the event number as sequence ID. They lay out the
// bytes; what goes into them (times, trigger type, samples) is the caller's.
#ifndef tarndaq_Simulation_SimFragments_hh
#define tarndaq_Simulation_SimFragments_hh

#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/DAQ/AdcTypes.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"

#include <sys/time.h>

#include <cstdint>
#include <vector>

namespace tarn {

// One digitizer board's event, as its header and metadata describe it.
struct DigitizerLayout {
  bool v1724 = false;            // model: V1724 (14-bit) or V1720 (12-bit)
  unsigned board_id = 0;         // 0 to 31
  unsigned channel_mask = 0xFF;  // 1 to 255
  uint32_t record_length = 2;    // samples per channel, even
  unsigned post_trigger = 80;    // percent
  unsigned sample_rate_MHz = 250;
};

// A fragment (sequence ID = event, fragment ID = board ID, type V1720 or
// V1724) holding the header (event_size = 4 + enabled channels *
// record_length / 2, channel_mask, board_id, event_counter = low 24 bits of
// event, trigger_time_tag) and the board's metadata, with room for the samples
// (all zero). The caller checks the layout (DetectorSimConfig::validate).
artdaq::Fragment makeDigitizerFragment(DigitizerLayout const& layout, uint32_t event,
                                       uint32_t trigger_time_tag);

// The first sample of the k-th enabled channel block (k counts enabled
// channels from 0) of a fragment made by makeDigitizerFragment with
// record_length samples per channel; k must be below the enabled channel count.
adc_type* channelBlock(artdaq::Fragment& f, unsigned k, uint32_t record_length);

// The contents of one V1495 trigger record.
struct TriggerRecord {
  uint32_t run = 0;  // only the low 16 bits are stored
  V1495Fragment::trigger_types type = V1495Fragment::random;
  uint32_t event = 0;         // trigger counter and sequence ID
  uint64_t gps_ticks = 0;     // absolute GPS time in 20 ns ticks
  uint64_t pattern = 0;       // 40-bit TPC trigger pattern
  uint32_t trigger_mask = 0;  // bit t set: trigger type t enabled
  uint32_t total_inhibit_us = 0;
  uint32_t incremental_inhibit_ticks = 0;
  uint32_t live_ticks = 0;
  timeval readout_time{0, 0};  // host time of the readout
};

// Fragment ID of the trigger and TDC fragments (above every 5-bit board ID).
constexpr artdaq::Fragment::fragment_id_t v1495_fragment_id = 32;
constexpr artdaq::Fragment::fragment_id_t v1190_fragment_id = 33;

// The V1495 fragment of the record: the 13-word record (trigger ID = type in
// bits 12-15 over the low 12 bits of the event number; gps_coarse = whole
// seconds, low 24 bits; gps_fine = 20 ns ticks within the second), padded to
// whole 64-bit words, with the metadata carrying the readout time.
artdaq::Fragment makeV1495Fragment(TriggerRecord const& r);

// One V1190 hit: channel (0-127) and leading-edge time (19 bits).
struct TdcHit {
  uint8_t channel = 0;
  uint32_t time = 0;
};

// The V1190 fragment of one event: a global header carrying the 22-bit event
// count, a TDC header, one measurement word per hit, a TDC trailer, a global
// trailer with the word count, and a filler when needed to end on a 64-bit
// word boundary.
artdaq::Fragment makeV1190Fragment(uint32_t event, std::vector<TdcHit> const& hits);

}  // namespace tarn

#endif
