/*
 * Fills a trigger record from the trigger's time, type and light, then packs it into a fragment.
 * The pattern comes from asking the channel pools which channels are lit, each with its own seed
 * split from the trigger's key; the dead times follow from the event number and a fixed latency.
 */
#include "tarndaq/Generators/SimTriggerBoard.hh"

#include "tarndaq/Generators/PayloadWords.hh"
#include "tarndaq/Simulation/SeedSplit.hh"
#include "tarndaq/Simulation/SimFragments.hh"

#include <algorithm>

namespace tarn {

namespace {

constexpr uint64_t ticks_per_second = 50000000;  // 20 ns ticks
constexpr uint64_t ticks_per_us = 50;

// Null without boards of the model; pattern() then never reaches that pointer, because its board
// test skips the channel first.
std::unique_ptr<ChannelPools> poolsFor(SimSettings const& s, unsigned boards, unsigned bits) {
  if (boards == 0) return nullptr;
  return std::make_unique<ChannelPools>(s.sim, bits, s.pulse_pool_size, false);
}

// Wraps modulo 2^32 rather than saturating.
uint32_t low32(uint64_t v) {
  return static_cast<uint32_t>(v & 0xFFFFFFFFu);
}

}  // namespace

SimTriggerBoard::SimTriggerBoard(SimSettings const& s)
    : SimGenerator(s, v1495_fragment_id),
      v1720_(poolsFor(s, s.sim.boards, 12)),
      v1724_(poolsFor(s, s.sim.v1724_boards, 14)) {}

uint64_t SimTriggerBoard::pattern(SequenceTriggerInfo const& t) const {
  DetectorSimConfig const& c = settings().sim;
  ChannelWaveforms::Light const light = lightOf(t.type);
  if (light == ChannelWaveforms::Light::none) return 0;
  uint64_t bits = 0;
  for (unsigned g = 0; g < pattern_channels; ++g) {
    unsigned const board = g / 8;
    // Global channel 13 is board 1, channel 5: it counts only if board 1 exists and mask bit 5 is
    // set.
    if (board >= c.boards + c.v1724_boards || ((c.channel_mask >> (g % 8)) & 1u) == 0) continue;
    ChannelPools const& pools = board < c.boards ? *v1720_ : *v1724_;
    if (pools.lit(splitSeed(t.key, trigger_stream::first_channel + g), light))
      bits |= uint64_t{1} << g;
  }
  return bits;
}

artdaq::Fragment SimTriggerBoard::make(std::uint32_t run, SequenceTriggerInfo const& t,
                                       uint32_t event) const {
  DetectorSimConfig const& c = settings().sim;
  uint64_t const latency = trigger().latencyTicks();
  uint64_t const gps = static_cast<uint64_t>(c.start_time) * ticks_per_second + t.ticks;
  // Every trigger before this one inhibited the readout for `latency`.
  uint64_t const inhibit_before = (uint64_t{event} - 1) * latency;
  TriggerRecord r;
  r.run = run;
  r.type = t.type;
  r.event = event;
  r.gps_ticks = gps;
  r.pattern = pattern(t);
  r.trigger_mask = trigger().enabledMask();
  // Unsigned subtraction would wrap, hence the floor at 0. With latency 5000, event 3 and ticks
  // 60000, inhibit_before is 10000 and 50000 ticks are live.
  r.live_ticks = low32(t.ticks > inhibit_before ? t.ticks - inhibit_before : 0);
  r.incremental_inhibit_ticks = low32(std::min<uint64_t>(latency, 0xFFFFFFFFu));
  // Includes this trigger's own latency: in that example 15000 ticks, or 300 us.
  r.total_inhibit_us = low32((inhibit_before + latency) / ticks_per_us);
  uint64_t const readout = gps + latency;
  r.readout_time.tv_sec = static_cast<time_t>(readout / ticks_per_second);
  r.readout_time.tv_usec = static_cast<suseconds_t>((readout % ticks_per_second) / ticks_per_us);
  artdaq::Fragment f = makeV1495Fragment(r);
  f.setTimestamp(t.ticks);
  // Overwrites the packed counter only, so it reads one more than the fragment's event number.
  if (corrupts(event) && c.corruption == "trigger_counter")
    setPayloadWord(f, 8, low32(uint64_t{event} + 1));
  return f;
}

}  // namespace tarn
