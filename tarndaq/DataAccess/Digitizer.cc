/*
 * Copies a digitizer fragment into plain values that stay valid after the fragment is gone.
 * decodeDigitizer checks the fragment, reads its header through an overlay, and then copies the
 * metadata, the enabled channels and the samples. samplesPerChannel works on that copy and gives
 * the length of one channel's block.
 */
#include "tarndaq/DataAccess/Digitizer.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <cstring>

namespace tarn {
namespace data {
namespace {

constexpr int kChannels = 8;

DigitizerMetadata copyMetadata(artdaq::Fragment const& f) {
  // The record is read in place through a typed pointer below, so a shorter one would be read past
  // its end.
  if (f.sizeBytesMetadata() < sizeof(V172xFragment::metadata))
    throw cet::exception("BadFragment")
        << "digitizer fragment (sequence ID " << f.sequenceID() << ", fragment ID "
        << f.fragmentID() << "): metadata of " << f.sizeBytesMetadata()
        << " bytes is shorter than the " << sizeof(V172xFragment::metadata) << "-byte record";
  V172xFragment::metadata const& m = *f.metadata<V172xFragment::metadata>();
  DigitizerMetadata out;
  out.serial_number = m.serial_number;
  // Copied by length, not as a C string: the field may fill its bytes with no terminating zero,
  // and zero bytes inside it are kept.
  out.roc_firmware.assign(m.roc_firmware, sizeof(m.roc_firmware));
  out.amc_firmware.assign(m.amc_firmware, sizeof(m.amc_firmware));
  out.v17xx_model = m.v17xx_model;
  out.sample_bits = m.sample_bits;
  out.sample_rate_MHz = m.sample_rate_MHz;
  out.record_length = m.record_length;
  out.post_trigger = m.post_trigger;
  return out;
}

}  // namespace

std::size_t DigitizerData::samplesPerChannel() const {
  if (samples.empty()) return 0;
  // The empty test comes first because the remainder by zero channels is undefined. Twelve samples
  // over 3 channels give 4 each, while 10 over 3 throw.
  if (channels.empty() || samples.size() % channels.size() != 0)
    throw cet::exception("BadFragment")
        << "digitizer board " << unsigned(board_id) << ", event counter " << event_counter
        << ": its " << samples.size() << " samples do not split into equal blocks over its "
        << channels.size() << " enabled channels (channel mask 0x" << std::hex
        << unsigned(channel_mask) << ")";
  return samples.size() / channels.size();
}

DigitizerData decodeDigitizer(artdaq::Fragment const& f) {
  // Has to come before the overlay, whose accessors and sample range rely on a header that fits
  // the payload.
  checkV172xFragment(f, false);
  V172xFragment const overlay(f);
  DigitizerData d;
  d.event_size = static_cast<uint32_t>(overlay.event_size());
  d.board_id = overlay.board_id();
  d.event_counter = overlay.event_counter();
  d.channel_mask = overlay.channel_mask();
  d.pattern = overlay.pattern();
  d.trigger_time_tag = overlay.trigger_time_tag();
  if (f.hasMetadata()) d.metadata = copyMetadata(f);
  // Going up by channel number ties a position in channels to a block of samples: with channels 0
  // and 2 present, the second block belongs to channel 2.
  for (int ch = 0; ch < kChannels; ++ch)
    if (overlay.channel_present(ch)) d.channels.push_back(ch);
  d.samples.assign(overlay.dataBegin(), overlay.dataEnd());
  return d;
}

}  // namespace data
}  // namespace tarn
