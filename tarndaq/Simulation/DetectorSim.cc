/*
 * Produces complete simulated events, one per call of next(), as digitizer, trigger and TDC
 * fragments that carry the same trigger time. The digitizers come first because they record which
 * channels the trigger lit, and the trigger record builds its pattern from that. Random streams
 * and accumulated inhibit time carry over between calls, so an event's content depends on the
 * calls before it. Deliberate corruption comes last, since it edits fragments that are already
 * finished.
 */
#include "tarndaq/Simulation/DetectorSim.hh"

#include "tarndaq/Simulation/SeedSplit.hh"
#include "tarndaq/Simulation/SimFragments.hh"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn {

namespace {

constexpr uint64_t ticks_per_second = 50000000;  // 20 ns ticks
constexpr uint64_t ticks_per_us = 50;
constexpr unsigned pattern_channels = 40;  // global channels in the V1495 trigger pattern
constexpr uint64_t max_tdc_hits = 4000;

// Lets the check run inside the initialiser list, before cfg_ takes its value.
DetectorSimConfig validated(DetectorSimConfig const& cfg) {
  cfg.validate();
  return cfg;
}

// Null when the model has no boards; makeDigitizers() dereferences a generator only for a board of
// its model. Streams 0 and 1 are taken by the triggers and rand_, so the ones passed here must
// differ from those.
std::unique_ptr<ChannelWaveforms> wavesFor(DetectorSimConfig const& cfg, unsigned count,
                                           unsigned adc_bits, uint64_t stream) {
  if (count == 0) return nullptr;
  return std::make_unique<ChannelWaveforms>(cfg, adc_bits, splitSeed(cfg.seed, stream));
}

ChannelWaveforms::Light lightOf(V1495Fragment::trigger_types type) {
  if (type == V1495Fragment::laser) return ChannelWaveforms::Light::laser;
  if (type == V1495Fragment::tpc) return ChannelWaveforms::Light::tpc;
  return ChannelWaveforms::Light::none;
}

uint32_t low32(uint64_t v) {
  return static_cast<uint32_t>(v & 0xFFFFFFFFu);
}

// Overwrites 32-bit payload word `at` of f.
void setWord(artdaq::Fragment& f, std::size_t at, uint32_t value) {
  std::memcpy(reinterpret_cast<unsigned char*>(f.dataBegin()) + at * sizeof(uint32_t), &value,
              sizeof value);
}

// Copied with memcpy because the payload's own word type is not uint32_t.
uint32_t getWord(artdaq::Fragment const& f, std::size_t at) {
  uint32_t value;
  std::memcpy(&value, reinterpret_cast<unsigned char const*>(f.dataBegin()) + at * sizeof value,
              sizeof value);
  return value;
}

}  // namespace

DetectorSim::DetectorSim(DetectorSimConfig const& cfg)
    : cfg_(validated(cfg)),
      triggers_(cfg_.trigger_mix, cfg_.trigger_rate_hz, splitSeed(cfg_.seed, 0)),
      rand_(splitSeed(cfg_.seed, 1)),
      v1720_waves_(wavesFor(cfg_, cfg_.boards, 12, 2)),
      v1724_waves_(wavesFor(cfg_, cfg_.v1724_boards, 14, 3)) {
  // Ids run on from the V1720 boards to the V1724 boards: with 5 and 2 boards the V1724 ids are 5
  // and 6, and their global channels start at 40, beyond the trigger pattern.
  for (unsigned b = 0; b < cfg_.boards + cfg_.v1724_boards; ++b)
    boards_.push_back(Board{b, b >= cfg_.boards});
}

SimEvent DetectorSim::next(uint32_t event) {
  SimEvent ev;
  ev.event = event;
  SimTrigger const t = triggers_.next();
  ev.trigger_type = t.type;
  ev.trigger_ticks = t.ticks;
  makeDigitizers(ev, lightOf(t.type));
  makeTrigger(ev);
  makeTdc(ev);
  // With corrupt_every 10 this hits events 0, 10, 20 and so on; zero turns it off.
  if (cfg_.corrupt_every != 0 && event % cfg_.corrupt_every == 0) corrupt(ev);
  return ev;
}

void DetectorSim::makeDigitizers(SimEvent& ev, ChannelWaveforms::Light light) {
  // The boards' trigger time tag counts 8 ns ticks in 31 bits.
  uint32_t const time_tag = static_cast<uint32_t>((ev.trigger_ticks * 5 / 2) & 0x7FFFFFFFu);
  ev.v1720.reserve(cfg_.boards);
  ev.v1724.reserve(cfg_.v1724_boards);
  for (Board const& b : boards_) {
    DigitizerLayout const layout{b.v1724,           b.id,
                                 cfg_.channel_mask, cfg_.record_length,
                                 cfg_.post_trigger, cfg_.sample_rate_MHz};
    artdaq::Fragment f = makeDigitizerFragment(layout, ev.event, time_tag);
    f.setTimestamp(ev.trigger_ticks);
    ChannelWaveforms& waves = b.v1724 ? *v1724_waves_ : *v1720_waves_;
    // Counts enabled channels only, as the fragment has no block for a masked one. With mask 0x05,
    // channel 2 fills block 1, while its lit bit still follows the channel number: on board 1 it
    // is bit 10.
    unsigned block = 0;
    for (unsigned ch = 0; ch < 8; ++ch) {
      if (((cfg_.channel_mask >> ch) & 1u) == 0) continue;
      if (waves.fill(channelBlock(f, block++, cfg_.record_length), light))
        ev.lit.set(b.id * 8 + ch);
    }
    (b.v1724 ? ev.v1724 : ev.v1720).push_back(std::move(f));
  }
}

void DetectorSim::makeTrigger(SimEvent& ev) {
  uint64_t const latency =
      static_cast<uint64_t>(std::llround(cfg_.readout_latency_us * ticks_per_us));
  uint64_t const gps = static_cast<uint64_t>(cfg_.start_time) * ticks_per_second + ev.trigger_ticks;
  TriggerRecord r;
  r.run = cfg_.run;
  r.type = ev.trigger_type;
  r.event = ev.event;
  r.gps_ticks = gps;
  for (unsigned g = 0; g < pattern_channels; ++g)
    if (ev.lit.test(g)) r.pattern |= uint64_t{1} << g;
  r.trigger_mask = triggers_.enabledMask();
  // Taken before this event's latency is added, so only earlier readouts reduce the live time.
  // From inhibit_ticks_ 0 and a latency of 125 ticks, triggers at 1000 and 3000 give live times
  // 1000 and 2875, and the second reports 250 / 50 = 5 us of total inhibit.
  r.live_ticks = low32(ev.trigger_ticks > inhibit_ticks_ ? ev.trigger_ticks - inhibit_ticks_ : 0);
  inhibit_ticks_ += latency;
  r.incremental_inhibit_ticks = low32(std::min<uint64_t>(latency, 0xFFFFFFFFu));
  r.total_inhibit_us = low32(inhibit_ticks_ / ticks_per_us);
  uint64_t const readout = gps + latency;
  r.readout_time.tv_sec = static_cast<time_t>(readout / ticks_per_second);
  // The remainder is below one second of ticks, so this stays at or below 999999.
  r.readout_time.tv_usec = static_cast<suseconds_t>((readout % ticks_per_second) / ticks_per_us);
  artdaq::Fragment f = makeV1495Fragment(r);
  f.setTimestamp(ev.trigger_ticks);
  ev.v1495.push_back(std::move(f));
}

void DetectorSim::makeTdc(SimEvent& ev) {
  // Capped to bound the fragment's size; with no hits a fragment is still made.
  uint64_t const n = std::min(rand_.poisson(cfg_.tdc_mean_hits), max_tdc_hits);
  std::vector<TdcHit> hits(n);
  for (TdcHit& h : hits) {
    h.channel = static_cast<uint8_t>(rand_.uniform() * 128.0);
    h.time = static_cast<uint32_t>(rand_.uniform() * 524288.0);
  }
  artdaq::Fragment f = makeV1190Fragment(ev.event, hits);
  f.setTimestamp(ev.trigger_ticks);
  ev.v1190.push_back(std::move(f));
}

// Breaks one field that the consistency checks compare with the event number.
void DetectorSim::corrupt(SimEvent& ev) const {
  // Widened before adding, so the last 32-bit event number does not wrap here; its low 32 bits
  // become 0, which still differs from the event.
  uint64_t const wrong = uint64_t{ev.event} + 1;
  std::string const& what = cfg_.corruption;
  if (what == "trigger_counter") {
    setWord(ev.v1495.front(), 8, low32(wrong));
    return;
  }
  // Needs at least one V1720 fragment in the event; only the first is altered.
  artdaq::Fragment& f = ev.v1720.front();
  if (what == "sequence_id")
    f.setSequenceID(wrong);
  else if (what == "event_counter")
    setWord(f, 2, (getWord(f, 2) & 0xFF000000u) | (low32(wrong) & 0x00FFFFFFu));
  else if (what == "adc_count")
    setWord(f, 0, getWord(f, 0) - 1);  // one 32-bit word (two samples) fewer
}

}  // namespace tarn
