/*
 * Builds events with a simulator configured for each test and reads the fragments back through
 * their overlay classes, so that the expected values come from the configuration and not from the
 * simulator's own arithmetic. Shared helpers make the events and check one fragment or one whole
 * event, while the tests choose settings that isolate one effect, such as switching noise off or
 * leaving a single trigger type. Fixed seeds make the statistical checks repeatable: their
 * tolerances absorb the spread of one given sequence and do not vary from run to run.
 */
#include "tarndaq/Simulation/DetectorSim.hh"

#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/FragmentTypes.hh"
#include "tarndaq/DAQ/V1190Fragment.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/Simulation/SimChecksum.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarn {
namespace {

// A small, fast configuration: 5 V1720 boards of 8 channels, 256 samples.
DetectorSimConfig smallConfig() {
  // Fields not set here keep their defaults, and several tests count on them: five V1720 boards
  // with eight enabled channels give the 40 global channels used below.
  DetectorSimConfig c;
  c.record_length = 256;
  c.noise_pool_samples = 8192;
  c.seed = 7;
  return c;
}

// No noise at all: the baseline is flat, so any other sample is light.
void quiet(DetectorSimConfig& c) {
  c.noise_sd = 0.0;
  c.walk_sd = 0.0;
  // Frequencies and amplitudes are separate lists describing the same lines, so they are emptied
  // together.
  c.pickup_MHz.clear();
  c.pickup_amplitude.clear();
}

// Each call constructs a new simulator, so two calls with equal arguments start from the same
// seed. Within a call one simulator makes all the events, and its state carries over from one to
// the next.
std::vector<SimEvent> makeEvents(DetectorSimConfig const& c, uint32_t first, unsigned n) {
  DetectorSim sim(c);
  std::vector<SimEvent> events;
  for (unsigned i = 0; i < n; ++i) events.push_back(sim.next(first + i));
  return events;
}

// The rules an event consistency check applies to an event: V1720 sequence
// IDs equal to the event number, 24-bit event counters and 12-bit trigger
// counters agreeing with it, and the expected ADC count in every V1720
// fragment. Returns the names of the rules broken.
std::vector<std::string> consistencyProblems(SimEvent const& ev, uint64_t expected_adc) {
  // A name is added once per offending fragment, not once per event: a wrong sequence ID on two
  // boards gives "sequence_id" twice. The corruption test relies on this to show that a single
  // fragment was altered.
  std::vector<std::string> problems;
  uint64_t const n = ev.event;
  for (artdaq::Fragment const& f : ev.v1720) {
    V172xFragment const v(f);
    if (f.sequenceID() != n) problems.push_back("sequence_id");
    // Both sides are masked because the counter holds only 24 bits: event 2^24 + 5 is expected to
    // carry 5.
    if ((v.event_counter() & 0xFFFFFFu) != (n & 0xFFFFFFu)) problems.push_back("event_counter");
    if (v.total_adc_values() != expected_adc) problems.push_back("adc_count");
  }
  // Without this check an event lacking its V1495 fragment would pass, since the loop below would
  // have nothing to visit.
  if (ev.v1495.empty()) problems.push_back("no_v1495");
  for (artdaq::Fragment const& f : ev.v1495)
    if ((V1495Fragment(f).trigger_counter() & 0xFFFu) != (n & 0xFFFu))
      problems.push_back("trigger_counter");
  return problems;
}

// All samples of channel ch of a digitizer fragment.
std::vector<adc_type> channelSamples(artdaq::Fragment const& f, int ch) {
  // The samples are copied out, so the result stays valid after the overlay and the fragment are
  // gone.
  V172xFragment const v(f);
  return std::vector<adc_type>(v.chDataBegin(ch), v.chDataEnd(ch));
}

// Works for both digitizer models; v1724 selects the expected type, metadata and sample range. The
// ASSERT on the metadata guards the pointer read after it, but leaves only this helper, so the
// calling test goes on to the next board.
void expectDigitizer(artdaq::Fragment const& f, DetectorSimConfig const& c, uint32_t event,
                     unsigned board, bool v1724) {
  SCOPED_TRACE("board " + std::to_string(board));
  EXPECT_EQ(v172xFragmentProblem(f, true), "");
  V172xFragment const v(f);
  EXPECT_EQ(f.sequenceID(), event);
  EXPECT_EQ(f.fragmentID(), board);
  EXPECT_EQ(f.type(), v1724 ? Config::V1724_FRAGMENT_TYPE : Config::V1720_FRAGMENT_TYPE);
  EXPECT_EQ(v.board_id(), board);
  EXPECT_EQ(v.channel_mask(), c.channel_mask);
  EXPECT_EQ(v.event_counter(), event & 0xFFFFFFu);
  // Four header words plus two samples to each 32-bit word: 8 channels of 256 samples give 4 +
  // 1024 = 1028.
  EXPECT_EQ(v.event_size(), 4 + c.enabledChannels() * c.record_length / 2);
  // The fragment counts 64-bit words, so an odd event size is rounded up: 5 words take (5 + 1) / 2
  // = 3.
  EXPECT_EQ(f.dataSize(), (v.event_size() + 1) / 2);
  EXPECT_EQ(v.adc_values_for_channel(), c.record_length);
  ASSERT_TRUE(f.hasMetadata());
  auto const* md = f.metadata<V172xFragment::metadata>();
  EXPECT_EQ(md->sample_bits, v1724 ? 14 : 12);
  EXPECT_EQ(md->v17xx_model, v1724 ? 24 : 20);
  EXPECT_EQ(md->sample_rate_MHz, c.sample_rate_MHz);
  EXPECT_EQ(md->record_length, c.record_length);
  EXPECT_EQ(md->post_trigger, c.post_trigger);
  adc_type const top = v1724 ? 16383 : 4095;
  EXPECT_LE(*std::max_element(v.dataBegin(), v.dataEnd()), top);
}

// The V1190 stream: global header, TDC header, measurements, TDC trailer,
// global trailer (word count), optional filler.
void expectTdc(artdaq::Fragment const& f, uint32_t event) {
  using W = V1190Fragment::Word;
  V1190Fragment const v(f);
  std::vector<W> words(v.dataBegin(), v.dataEnd());
  EXPECT_EQ(f.sequenceID(), event);
  EXPECT_EQ(f.type(), Config::V1190_FRAGMENT_TYPE);
  // The filler is optional and must go first, because the checks below find both trailers by
  // counting from the end and leave it out of the word count.
  if (words.back().type() == W::filler) words.pop_back();
  ASSERT_GE(words.size(), 4u);
  EXPECT_EQ(words.front().event_count(), event & 0x3FFFFFu);
  EXPECT_EQ(words[1].type(), W::tdc_header);
  // Written as i + 2 < size so that nothing is subtracted from an unsigned size. With only the
  // four framing words the loop body does not run.
  for (std::size_t i = 2; i + 2 < words.size(); ++i) EXPECT_EQ(words[i].type(), W::measurement_w);
  // The TDC count runs from the TDC header through the TDC trailer, leaving out the two global
  // words; the global count includes them. Three measurements make 7 words, so the trailers hold 5
  // and 7.
  EXPECT_EQ(words[words.size() - 2].tdc_word_count(), words.size() - 2);
  EXPECT_EQ(words.back().word_count(), words.size());
}

TEST(DetectorSim, FragmentsHaveConsistentHeadersAndMetadata) {
  struct Case {
    char const* name;
    unsigned boards, v1724_boards, channel_mask;
    uint32_t record_length;
    unsigned post_trigger;
  };
  // The last case enables channel 6 alone with two samples, which makes an event of 5 words and so
  // exercises the rounding up to whole 64-bit words.
  Case const cases[] = {
      {"default five V1720 boards", 5, 0, 0xFF, 256, 80},
      {"V1720 and V1724 boards, four channels", 2, 3, 0x0F, 128, 50},
      {"one channel, short record", 1, 1, 0x40, 2, 100},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    DetectorSimConfig c = smallConfig();
    c.boards = k.boards;
    c.v1724_boards = k.v1724_boards;
    c.channel_mask = k.channel_mask;
    c.record_length = k.record_length;
    c.post_trigger = k.post_trigger;
    c.run = 70000;  // the V1495 keeps the low 16 bits
    for (SimEvent const& ev : makeEvents(c, 41, 5)) {
      // These must be ASSERTs, as the loops below index the vectors by the configured board
      // counts.
      ASSERT_EQ(ev.v1720.size(), k.boards);
      ASSERT_EQ(ev.v1724.size(), k.v1724_boards);
      for (unsigned b = 0; b < k.boards; ++b) expectDigitizer(ev.v1720[b], c, ev.event, b, false);
      // Board numbers of the V1724s continue after the V1720s: with 2 and 3 boards they are 2, 3
      // and 4.
      for (unsigned b = 0; b < k.v1724_boards; ++b)
        expectDigitizer(ev.v1724[b], c, ev.event, k.boards + b, true);
      ASSERT_EQ(ev.v1495.size(), 1u);
      artdaq::Fragment const& t = ev.v1495.front();
      EXPECT_EQ(v1495FragmentProblem(t), "");
      EXPECT_EQ(t.sequenceID(), ev.event);
      EXPECT_EQ(t.type(), Config::V1495_FRAGMENT_TYPE);
      EXPECT_EQ(V1495Fragment(t).run_number(), 70000u & 0xFFFFu);
      EXPECT_EQ(V1495Fragment(t).trigger_counter(), ev.event);
      EXPECT_EQ(V1495Fragment(t).trigger_type(), ev.trigger_type);
      EXPECT_TRUE(t.hasMetadata());
      ASSERT_EQ(ev.v1190.size(), 1u);
      expectTdc(ev.v1190.front(), ev.event);
    }
  }
}

// The range runs 150 events up to the wrap and 150 from it on. As 2^24 is a multiple of 4096, the
// 12-bit trigger counter returns to zero at the same event as the 24-bit one.
TEST(DetectorSim, EveryEventPassesTheConsistencyRulesAcrossCounterWraps) {
  DetectorSimConfig c = smallConfig();
  c.v1724_boards = 2;
  // Event numbers cross 2^24, where the 24-bit event counters wrap.
  for (SimEvent const& ev : makeEvents(c, (1u << 24) - 150, 300)) {
    SCOPED_TRACE("event " + std::to_string(ev.event));
    EXPECT_EQ(consistencyProblems(ev, c.expectedAdcValues()), std::vector<std::string>{});
  }
}

TEST(DetectorSim, CorruptionKnobBreaksExactlyEveryNthEvent) {
  for (char const* mode : {"sequence_id", "event_counter", "adc_count", "trigger_counter"}) {
    SCOPED_TRACE(mode);
    DetectorSimConfig c = smallConfig();
    c.corrupt_every = 3;
    c.corruption = mode;
    for (SimEvent const& ev : makeEvents(c, 1, 9)) {
      // Events 3, 6 and 9 must break the chosen rule once and no other; the six others must break
      // none.
      std::vector<std::string> const want =
          ev.event % 3 == 0 ? std::vector<std::string>{mode} : std::vector<std::string>{};
      EXPECT_EQ(consistencyProblems(ev, c.expectedAdcValues()), want) << "event " << ev.event;
      // Even a corrupted event keeps a well-formed first digitizer fragment, so the damage is
      // visible only by comparing its values with the event.
      EXPECT_EQ(v172xFragmentProblem(ev.v1720.front(), true), "");
    }
  }
}

TEST(DetectorSim, SameSeedGivesSameEventsOtherSeedDiffers) {
  DetectorSimConfig c = smallConfig();
  c.v1724_boards = 1;
  // Dark pulses are switched on so that their random draws are covered by the comparison as well.
  c.dark_rate = 0.01;
  auto const a = makeEvents(c, 1, 20);
  auto const b = makeEvents(c, 1, 20);
  c.seed = 8;
  auto const other = makeEvents(c, 1, 20);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].v1720, b[i].v1720);
    EXPECT_EQ(a[i].v1724, b[i].v1724);
    EXPECT_EQ(a[i].v1495, b[i].v1495);
    EXPECT_EQ(a[i].v1190, b[i].v1190);
    EXPECT_NE(fragmentsChecksum(a[i].v1720), fragmentsChecksum(other[i].v1720));
  }
}

// Without noise, a channel saw light exactly when a sample left the baseline.
TEST(DetectorSim, TriggerPatternHoldsTheChannelsThatSawLight) {
  DetectorSimConfig c = smallConfig();
  quiet(c);
  c.v1724_boards = 1;  // board 5: global channels 40-47, outside the pattern
  // Equal weights let all five types occur; 200 draws make a missing one extremely unlikely, and
  // the count at the end confirms it.
  c.trigger_mix = {1.0, 1.0, 1.0, 1.0, 1.0};
  std::map<int, int> events_of_type;
  for (SimEvent const& ev : makeEvents(c, 1, 200)) {
    ++events_of_type[ev.trigger_type];
    uint64_t dark_channels = 0;
    std::vector<artdaq::Fragment const*> boards;
    // V1720 boards go in first, so that b < c.boards tells the models apart and b * 8 + ch is the
    // global channel.
    for (auto const& f : ev.v1720) boards.push_back(&f);
    for (auto const& f : ev.v1724) boards.push_back(&f);
    for (std::size_t b = 0; b < boards.size(); ++b)
      for (int ch = 0; ch < 8; ++ch) {
        auto const s = channelSamples(*boards[b], ch);
        // The V1724 has two more bits, so its baseline is four times as high: 4 * 3600 = 14400.
        adc_type const base = b < c.boards ? 3600 : 14400;
        bool const light = std::any_of(s.begin(), s.end(), [&](adc_type x) { return x != base; });
        unsigned const g = static_cast<unsigned>(b * 8 + ch);
        EXPECT_EQ(light, ev.lit.test(g)) << "event " << ev.event << " channel " << g;
        if (!light) ++dark_channels;
      }
    bool const has_light =
        ev.trigger_type == V1495Fragment::laser || ev.trigger_type == V1495Fragment::tpc;
    // The check goes one way only, since a laser or TPC event may by chance leave every channel
    // dark. The other types must leave all 6 * 8 = 48 at the baseline.
    if (!has_light) {
      EXPECT_EQ(dark_channels, 48u) << "baseline only for type " << ev.trigger_type;
    }
    V1495Fragment const t(ev.v1495.front());
    for (int g = 0; g < 40; ++g) EXPECT_EQ(t.channel_in_trigger(g), ev.lit.test(g));
    // Light on board 5 sets bits in ev.lit from 40 up, and none of them may reach the V1495
    // pattern.
    EXPECT_EQ(t.trigger_pattern() >> 40, 0u);
  }
  EXPECT_EQ(events_of_type.size(), 5u);  // every enabled type occurred
}

// Sums (baseline - sample) over a channel: positive for the negative pulses.
double charge(std::vector<adc_type> const& s, double baseline) {
  double q = 0.0;
  for (adc_type x : s) q += baseline - x;
  return q;
}

TEST(DetectorSim, LaserEventsCarryTheConfiguredPhotoelectronsAtTheTriggerTime) {
  DetectorSimConfig c = smallConfig();
  c.trigger_mix = {1.0, 0.0, 0.0, 0.0, 0.0};
  quiet(c);
  c.spe_amplitude_sd = 0.0;
  c.laser_jitter = 0.0;
  c.laser_mean_pe = 2.0;
  // The extra 1 is there because the pulse shape k e^(1-k) reaches its maximum one sample after
  // its start.
  uint32_t const peak = c.triggerSample() + static_cast<uint32_t>(c.light_delay_samples) + 1;
  // One pulse sampled at whole samples from its start: sum of A k e^(1-k), k < 8.
  double spe_charge = 0.0;
  // The term for k = 0 is zero, so a pulse starts on the baseline; the sum comes to about 2.49
  // times the amplitude.
  for (int k = 0; k < 8; ++k) spe_charge += c.spe_amplitude * k * std::exp(1.0 - k);
  double total = 0.0;
  unsigned channels = 0, lit = 0;
  for (SimEvent const& ev : makeEvents(c, 1, 100)) {
    EXPECT_EQ(ev.trigger_type, V1495Fragment::laser);
    for (auto const& f : ev.v1720)
      for (int ch = 0; ch < 8; ++ch, ++channels) {
        auto const s = channelSamples(f, ch);
        total += charge(s, c.baseline);
        // A dark channel still counts in channels, whose increment sits in the loop header, so
        // both averages below are over all channels.
        if (s[peak] == c.baseline) continue;
        ++lit;
        EXPECT_EQ(std::min_element(s.begin(), s.end()) - s.begin(), peak);
      }
  }
  EXPECT_NEAR(total / channels / spe_charge, c.laser_mean_pe, 0.05 * c.laser_mean_pe);
  // The photoelectron number is Poisson distributed, so a channel stays dark with probability e^-2
  // = 0.135 and about 0.865 of them are lit.
  EXPECT_NEAR(double(lit) / channels, 1.0 - std::exp(-c.laser_mean_pe), 0.02);
}

TEST(DetectorSim, TpcEventsLightTheConfiguredShareOfChannelsWithLargePulses) {
  DetectorSimConfig c = smallConfig();
  c.trigger_mix = {0.0, 0.0, 1.0, 0.0, 0.0};
  quiet(c);
  c.tpc_pulse_amplitude_sd = 0.0;
  c.tpc_channel_fraction = 0.3;
  c.v1724_boards = 1;
  unsigned channels = 0, lit = 0;
  for (SimEvent const& ev : makeEvents(c, 1, 100)) {
    for (std::size_t b = 0; b < ev.v1720.size() + ev.v1724.size(); ++b) {
      bool const v1724 = b >= ev.v1720.size();
      auto const& f = v1724 ? ev.v1724[b - ev.v1720.size()] : ev.v1720[b];
      double const scale = v1724 ? 4.0 : 1.0;
      for (int ch = 0; ch < 8; ++ch, ++channels) {
        auto const s = channelSamples(f, ch);
        adc_type const low = *std::min_element(s.begin(), s.end());
        // Comparing exactly is possible only because noise is off: a dark channel never leaves its
        // baseline.
        if (low == c.baseline * scale) continue;
        ++lit;
        // The pulse peaks at its full height one shape constant after the start.
        EXPECT_EQ(low, (c.baseline - c.tpc_pulse_amplitude) * scale);
      }
    }
  }
  EXPECT_NEAR(double(lit) / channels, c.tpc_channel_fraction, 0.03);
}

TEST(DetectorSim, RandomTriggersShowBaselineAndNoiseOnly) {
  DetectorSimConfig c = smallConfig();
  c.trigger_mix = {0.0, 1.0, 0.0, 0.0, 0.0};
  c.v1724_boards = 1;
  c.baseline = 3500.0;
  c.noise_sd = 3.0;
  // Each pass makes the same 20 events again and reads the fragments of one model.
  for (bool v1724 : {false, true}) {
    SCOPED_TRACE(v1724 ? "V1724" : "V1720");
    double const scale = v1724 ? 4.0 : 1.0;
    double sum = 0.0, sum2 = 0.0, n = 0.0;
    for (SimEvent const& ev : makeEvents(c, 1, 20))
      for (auto const& f : v1724 ? ev.v1724 : ev.v1720)
        for (int ch = 0; ch < 8; ++ch)
          for (adc_type x : channelSamples(f, ch)) {
            sum += x;
            sum2 += double(x) * x;
            n += 1.0;
          }
    // The front-end noise (smoothing keeps its sd), the walk, the pickup
    // lines (amplitude^2 / 2 each) and the rounding add their variances.
    double var = c.noise_sd * c.noise_sd + c.walk_sd * c.walk_sd;
    for (double a : c.pickup_amplitude) var += a * a / 2.0;
    // Rounding to whole counts happens after scaling, so its variance of 1/12 is not multiplied.
    // The other terms grow by 16 on the V1724: a noise sd of 3 contributes 9 * 16 = 144.
    double const sd = std::sqrt(var * scale * scale + 1.0 / 12.0);
    double const mean = sum / n;
    EXPECT_NEAR(mean, c.baseline * scale, 0.1 * scale);
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), sd, 0.05 * sd);
  }
}

// Windows of 32 samples that show up more than once among the V1720
// channels of the events (random triggers: noise only).
std::size_t repeatedWindows(DetectorSimConfig const& c, unsigned events) {
  std::set<std::vector<adc_type>> seen;
  std::size_t repeats = 0;
  for (SimEvent const& ev : makeEvents(c, 1, events))
    for (auto const& f : ev.v1720)
      for (int ch = 0; ch < 8; ++ch) {
        auto const s = channelSamples(f, ch);
        // Windows start at multiples of 32 and do not overlap, eight to a record of 256. A
        // repeated stretch is therefore noticed only when both copies have the same alignment to
        // 32 samples.
        for (std::size_t i = 0; i + 32 <= s.size(); i += 32)
          if (!seen.insert(std::vector<adc_type>(s.begin() + i, s.begin() + i + 32)).second)
            ++repeats;
      }
  return repeats;
}

TEST(DetectorSim, CorrelatedNoiseNeverRepeatsWhereThePoolDoes) {
  DetectorSimConfig c = smallConfig();
  c.trigger_mix = {0.0, 1.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(repeatedWindows(c, 20), 0u);
  // The former simulation: every record a window of one pool (here of 8192
  // samples for 20 x 40 records of 256), so records overlap.
  c.noise_model = "pool";
  EXPECT_GT(repeatedWindows(c, 20), 100u);
}

TEST(DetectorSim, TriggerMixAndRateAndTimesFollowTheConfiguration) {
  DetectorSimConfig c = smallConfig();
  c.record_length = 16;
  // The weights are relative: 1 against 3 makes three quarters of the events TPC triggers, the
  // 0.75 expected below.
  c.trigger_mix = {1.0, 0.0, 3.0, 0.0, 0.0};
  c.trigger_rate_hz = 250.0;
  c.start_time = 1400000000;
  c.readout_latency_us = 100.0;
  auto const events = makeEvents(c, 1, 4000);
  std::map<int, int> count;
  uint64_t previous_gps = 0;
  for (SimEvent const& ev : events) {
    ++count[ev.trigger_type];
    V1495Fragment const t(ev.v1495.front());
    // The fine part counts 50 MHz ticks within a second, so this joins both into one tick count
    // that must rise strictly. The coarse part keeps 24 bits and starts at 7491072 here, far
    // enough from its wrap for a run of about 16 seconds.
    uint64_t const gps = uint64_t{t.gps_coarse()} * 50000000 + t.gps_fine();
    EXPECT_LT(t.gps_fine(), 50000000u);
    EXPECT_GT(gps, previous_gps);
    previous_gps = gps;
    // The readout time is the GPS time plus the latency, in microseconds.
    timeval const r = ev.v1495.front().metadata<V1495Fragment::metadata>()->trigger_time;
    uint64_t const readout_us = uint64_t(r.tv_sec) * 1000000 + uint64_t(r.tv_usec);
    // Fifty ticks make a microsecond, and the division drops the remainder before the latency of
    // 100 is added.
    EXPECT_EQ(readout_us, uint64_t(c.start_time) * 1000000 + ev.trigger_ticks / 50 + 100);
    // The mask is the same for every event, whichever type fired: it reflects the enabled types,
    // not the one that occurred.
    EXPECT_EQ(V1495Fragment(ev.v1495.front()).trigger_mask(), (1u << 2) | (1u << 7));
  }
  EXPECT_EQ(count.size(), 2u);
  EXPECT_NEAR(count[V1495Fragment::tpc] / 4000.0, 0.75, 0.03);
  double const seconds = events.back().trigger_ticks / 5e7;
  EXPECT_NEAR(4000.0 / seconds, c.trigger_rate_hz, 0.05 * c.trigger_rate_hz);
  V1495Fragment const first(events.front().v1495.front());
  EXPECT_EQ(first.gps_coarse(),
            (c.start_time + events.front().trigger_ticks / 50000000) & 0xFFFFFF);
}

TEST(DetectorSim, RejectsAnInvalidConfiguration) {
  DetectorSimConfig c = smallConfig();
  // An odd length cannot fill whole words of two samples each.
  c.record_length = 255;
  // The braces matter: DetectorSim(c) as a statement would declare a new variable c instead of
  // constructing from this configuration.
  EXPECT_THROW(DetectorSim{c}, cet::exception);
}

}  // namespace
}  // namespace tarn
