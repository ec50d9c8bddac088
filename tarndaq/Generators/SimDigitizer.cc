/*
 * Builds a board's fragment by laying out an empty one, filling a block per enabled channel from
 * the pools, and last applying any configured corruption. All draws come from the trigger's key,
 * so a fragment depends on no earlier call.
 */
#include "tarndaq/Generators/SimDigitizer.hh"

#include "tarndaq/Generators/PayloadWords.hh"
#include "tarndaq/Simulation/SeedSplit.hh"

namespace tarn {

namespace {

DigitizerLayout layoutOf(SimSettings const& s) {
  DetectorSimConfig const& c = s.sim;
  return DigitizerLayout{s.kind == "V1724", s.board_id,     c.channel_mask,
                         c.record_length,   c.post_trigger, c.sample_rate_MHz};
}

}  // namespace

SimDigitizer::SimDigitizer(SimSettings const& s)
    : SimGenerator(s, static_cast<artdaq::Fragment::fragment_id_t>(s.board_id)),
      layout_(layoutOf(s)),
      pools_(s.sim, layout_.v1724 ? 14 : 12, s.pulse_pool_size, true) {}

artdaq::Fragment SimDigitizer::make(std::uint32_t, SequenceTriggerInfo const& t,
                                    uint32_t event) const {
  // The boards' trigger time tag counts 8 ns ticks in 31 bits.
  auto const time_tag = static_cast<uint32_t>((t.ticks * 5 / 2) & 0x7FFFFFFFu);
  artdaq::Fragment f = makeDigitizerFragment(layout_, event, time_tag);
  f.setTimestamp(t.ticks);
  ChannelWaveforms::Light const light = lightOf(t.type);
  unsigned block = 0;
  for (unsigned ch = 0; ch < 8; ++ch) {
    // Disabled channels take no block: with mask 0b101, channel 2 fills block 1.
    if (((layout_.channel_mask >> ch) & 1u) == 0) continue;
    // The stream uses the global channel, so masking one channel leaves the others' draws
    // unchanged: board 1, channel 3 uses stream 16 + 8 + 3 = 27.
    uint64_t const key =
        splitSeed(t.key, trigger_stream::first_channel + layout_.board_id * 8 + ch);
    pools_.fill(channelBlock(f, block++, layout_.record_length), pools_.draw(key, light));
  }
  if (corrupts(event)) corrupt(f, event);
  return f;
}

// Breaks the field the configured corruption names, in V1720 board 0 only.
void SimDigitizer::corrupt(artdaq::Fragment& f, uint32_t event) const {
  if (layout_.v1724 || layout_.board_id != 0) return;
  uint64_t const wrong = uint64_t{event} + 1;
  // The event counter is the low 24 bits of word 2, and the upper 8 bits are kept: event 5 is
  // written as 6. A name matching no branch changes nothing.
  std::string const& what = settings().sim.corruption;
  if (what == "sequence_id")
    f.setSequenceID(wrong);
  else if (what == "event_counter")
    setPayloadWord(
        f, 2, (payloadWord(f, 2) & 0xFF000000u) | (static_cast<uint32_t>(wrong) & 0x00FFFFFFu));
  else if (what == "adc_count")
    setPayloadWord(f, 0, payloadWord(f, 0) - 1);  // one 32-bit word (two samples) fewer
}

}  // namespace tarn
