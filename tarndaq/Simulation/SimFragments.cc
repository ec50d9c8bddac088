/*
 * Packs simulated data into artdaq fragments using the bit layouts of the V1720/V1724 digitizers,
 * the V1495 trigger module and the V1190 TDC. Trigger and TDC fragments come back complete,
 * whereas a digitizer fragment takes two steps: makeDigitizerFragment sizes the payload and writes
 * the header, then the caller writes samples through the pointers from channelBlock. Sizes are
 * worked out in 32-bit words and rounded up to the 64-bit words that fragments count in.
 */
#include "tarndaq/Simulation/SimFragments.hh"

#include "cetlib/exception.h"
#include "tarndaq/DAQ/FragmentTypes.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <bitset>
#include <cstring>

namespace tarn {

namespace {

constexpr uint64_t ticks_per_second = 50000000;  // GPS fine time: 20 ns ticks

// Copies 32-bit words into the payload of f starting at 32-bit word `at`.
void putWords(artdaq::Fragment& f, std::size_t at, uint32_t const* words, std::size_t n) {
  // The offset is applied to a byte pointer because dataBegin() steps in 64-bit words. The payload
  // must already be large enough, as nothing here grows it.
  std::memcpy(reinterpret_cast<unsigned char*>(f.dataBegin()) + at * sizeof(uint32_t), words,
              n * sizeof(uint32_t));
}

// Rounds up, so 13 words of 32 bits take 7 payload words.
std::size_t payloadWordsFor(std::size_t words32) {
  return (words32 + 1) / 2;
}

V172xFragment::metadata digitizerMetadata(DigitizerLayout const& l) {
  V172xFragment::metadata md{};
  // Board 3 becomes 17203 as a V1720 and 17243 as a V1724.
  md.serial_number = (l.v1724 ? 17240u : 17200u) + l.board_id;
  std::memcpy(md.roc_firmware, "SIM1.0", 6);
  std::memcpy(md.amc_firmware, "SIM1.0", 6);
  md.v17xx_model = l.v1724 ? 24 : 20;
  md.sample_bits = l.v1724 ? 14 : 12;
  md.sample_rate_MHz = static_cast<uint16_t>(l.sample_rate_MHz);
  md.record_length = l.record_length;
  md.post_trigger = static_cast<uint16_t>(l.post_trigger);
  return md;
}

}  // namespace

artdaq::Fragment makeDigitizerFragment(DigitizerLayout const& l, uint32_t event,
                                       uint32_t trigger_time_tag) {
  std::size_t const channels = std::bitset<8>(l.channel_mask & 0xFFu).count();
  // Counted in 32-bit words, two samples to a word, after a header of 4: mask 0x0F with 1000
  // samples gives 4 + 4 * 1000 / 2 = 2004.
  std::size_t const event_size = 4 + channels * l.record_length / 2;
  artdaq::Fragment f(0, event, static_cast<artdaq::Fragment::fragment_id_t>(l.board_id),
                     l.v1724 ? Config::V1724_FRAGMENT_TYPE : Config::V1720_FRAGMENT_TYPE);
  f.setMetadata(digitizerMetadata(l));
  f.resize(payloadWordsFor(event_size));
  // Fields are masked to their width so that none spills into its neighbour: board 3 with mask
  // 0x0F gives 0x1800000F. The event number keeps 24 bits here and wraps, while the fragment's
  // sequence ID is given it unmasked.
  uint32_t const header[4] = {
      static_cast<uint32_t>(event_size) & 0x0FFFFFFFu,
      (l.channel_mask & 0xFFu) | ((l.board_id & 0x1Fu) << 27),
      event & 0x00FFFFFFu,
      trigger_time_tag,
  };
  putWords(f, 0, header, 4);
  return f;
}

// k counts the enabled channels, not the channel numbers: with mask 0x05, channel 2 is block 1.
// The pointer is into the fragment's own storage, so resizing the fragment can invalidate it.
adc_type* channelBlock(artdaq::Fragment& f, unsigned k, uint32_t record_length) {
  adc_type* samples =
      reinterpret_cast<adc_type*>(f.dataBegin()) + 2 * V172xFragment::Header::size_words;
  return samples + std::size_t{k} * record_length;
}

artdaq::Fragment makeV1495Fragment(TriggerRecord const& r) {
  uint32_t const pod_words = static_cast<uint32_t>(V1495Fragment::pod_size());
  uint32_t const type = static_cast<uint32_t>(r.type) & 0xFu;
  // The GPS time is split into whole seconds and leftover ticks: 125000000 ticks become 2 and
  // 25000000. The event number appears twice, cut to 12 bits in the second word and whole in the
  // ninth. putWords reads pod_size() entries from this table, so the two must stay in step.
  uint32_t const w[13] = {
      pod_words | (1u << 8) | ((r.run & 0xFFFFu) << 16),
      (type << 12) | (r.event & 0xFFFu),
      r.trigger_mask & 0xFFFFu,
      static_cast<uint32_t>(r.gps_ticks / ticks_per_second) & 0x00FFFFFFu,
      static_cast<uint32_t>(r.gps_ticks % ticks_per_second),
      0,
      static_cast<uint32_t>(r.pattern & 0xFFFFFFFFu),
      static_cast<uint32_t>((r.pattern >> 32) & 0xFFu),
      r.event,
      0,
      r.total_inhibit_us,
      r.incremental_inhibit_ticks,
      r.live_ticks,
  };
  artdaq::Fragment f(0, r.event, v1495_fragment_id, Config::V1495_FRAGMENT_TYPE);
  V1495Fragment::metadata md{};
  md.trigger_time = r.readout_time;
  md.serial = 1495;
  md.firmware_version = 1;
  f.setMetadata(md);
  f.resize(payloadWordsFor(pod_words));
  putWords(f, 0, w, pod_words);
  return f;
}

artdaq::Fragment makeV1190Fragment(uint32_t event, std::vector<TdcHit> const& hits) {
  // The trailers count words in 12 and 16 bits.
  if (hits.size() > 4000)
    throw cet::exception("DetectorSim") << "V1190 event " << event << ": " << hits.size()
                                        << " hits, at most 4000 fit the word counts";
  uint32_t const id = event & 0xFFFu;
  // Counts the TDC header and trailer along with the hits, and event_words adds the global pair: 3
  // hits give 5 and 7.
  uint32_t const tdc_words = static_cast<uint32_t>(hits.size()) + 2;
  std::vector<uint32_t> w;
  w.reserve(hits.size() + 6);
  w.push_back((8u << 27) | ((event & 0x3FFFFFu) << 5));  // global header, GEO 0
  w.push_back((1u << 27) | (id << 12));                  // TDC header, TDC 0, bunch ID 0
  // The top five bits stay 0, which tells a measurement from the other word types. Times keep 19
  // bits and wrap at 524288.
  for (TdcHit const& h : hits)                           // leading-edge measurements
    w.push_back((uint32_t{h.channel} & 0x7Fu) << 19 | (h.time & 0x7FFFFu));
  w.push_back((3u << 27) | (id << 12) | tdc_words);  // TDC trailer
  uint32_t const event_words = tdc_words + 2;
  w.push_back((16u << 27) | (event_words << 5));  // global trailer, status 0
  // The payload holds whole 64-bit words, so an odd count would lose its last word in the division
  // below. The filler comes after event_words is fixed and is not counted in it.
  if (w.size() % 2 != 0) w.push_back(24u << 27);  // filler
  artdaq::Fragment f(w.size() / 2, event, v1190_fragment_id, Config::V1190_FRAGMENT_TYPE);
  putWords(f, 0, w.data(), w.size());
  return f;
}

}  // namespace tarn
