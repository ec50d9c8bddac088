// The simulated boards: each kind is deterministic and numbers its fragments
// by sequence ID; the boards of one sequence ID, made by separate generators,
// belong to one trigger (type, time, counters, and the V1495 pattern matching
// the light on the digitizer channels); the fragments keep the detector
// simulation's layout; trigger times rise at the configured rate.
#include "GeneratorTestSetup_test.hh"

#include "tarndaq/DAQ/FragmentTypes.hh"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/Generators/PayloadWords.hh"
#include "tarndaq/Simulation/DetectorSim.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using tarntest::simGenerator;

struct KindCase {
  char const* type;
  char const* extra;
  char const* kind;
  artdaq::Fragment::fragment_id_t id;
  artdaq::Fragment::type_t fragment_type;
};

KindCase const kinds[] = {
    {"SimV1720", "board_id: 1", "V1720", 1, tarn::Config::V1720_FRAGMENT_TYPE},
    {"SimV1724", "board_id: 2", "V1724", 2, tarn::Config::V1724_FRAGMENT_TYPE},
    {"SimV1495", "", "V1495", 32, tarn::Config::V1495_FRAGMENT_TYPE},
    {"SimV1190", "tdc_mean_hits: 20", "V1190", 33, tarn::Config::V1190_FRAGMENT_TYPE},
};

TEST(SimGenerator, EachKindIsDeterministicAndNumbersItsFragments) {
  for (KindCase const& c : kinds) {
    SCOPED_TRACE(c.type);
    auto a = simGenerator(c.type, c.extra);
    auto b = simGenerator(c.type, c.extra);
    EXPECT_EQ(a->kind(), c.kind);
    EXPECT_EQ(a->fragmentID(), c.id);
    a->startRun(3);
    std::vector<artdaq::Fragment> made;
    for (uint64_t s = 1; s <= 6; ++s) {
      std::optional<artdaq::Fragment> f = a->next();
      ASSERT_TRUE(f);
      EXPECT_EQ(f->sequenceID(), s);
      EXPECT_EQ(f->fragmentID(), c.id);
      EXPECT_EQ(f->type(), c.fragment_type);
      // Another generator, asked for that sequence ID alone, makes the same bytes.
      EXPECT_TRUE(*f == b->fragmentAt(3, s)) << "sequence ID " << s;
      made.push_back(*f);
    }
    for (std::size_t i = 1; i < made.size(); ++i)
      EXPECT_FALSE(made[i] == made[i - 1]) << "sequence IDs " << i << " and " << i + 1;
    // A new run starts again at sequence ID 1, with other events.
    a->startRun(4);
    std::optional<artdaq::Fragment> first = a->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sequenceID(), 1u);
    EXPECT_FALSE(*first == made.front());
  }
}

TEST(SimGenerator, RefusesSequenceIDsOutsideTheEventNumbersAndNextBeforeStart) {
  auto g = simGenerator("SimV1720", "board_id: 0");
  EXPECT_THROW(g->next(), cet::exception);
  EXPECT_THROW(g->fragmentAt(1, 0), cet::exception);
  EXPECT_THROW(g->fragmentAt(1, tarn::SimGenerator::max_sequence_id + 1), cet::exception);
  EXPECT_EQ(g->fragmentAt(1, tarn::SimGenerator::max_sequence_id).sequenceID(),
            tarn::SimGenerator::max_sequence_id);
}

TEST(SimGenerator, NumberEventsEndsEachRun) {
  auto g = simGenerator("SimV1495", "numberEvents: 2");
  for (uint32_t run : {1u, 2u}) {
    g->startRun(run);
    EXPECT_TRUE(g->next());
    EXPECT_TRUE(g->next());
    EXPECT_FALSE(g->next());
  }
}

// Every channel of every fragment has its own noise: no stretch of 32
// samples shows up twice across boards, channels and sequence IDs; and
// fragments made on several threads at once are the ones made alone.
TEST(SimGenerator, NoiseNeverRepeatsAndDoesNotDependOnTheThread) {
  auto b0 = simGenerator("SimV1720", "board_id: 0");
  auto b1 = simGenerator("SimV1720", "board_id: 1");
  std::set<std::vector<tarn::adc_type>> windows;
  std::size_t total = 0;
  for (uint64_t s = 1; s <= 10; ++s)
    for (auto const* g : {b0.get(), b1.get()}) {
      artdaq::Fragment const f = g->fragmentAt(2, s);
      tarn::V172xFragment const v(f);
      for (int ch = 0; ch < 8; ++ch)
        for (auto p = v.chDataBegin(ch); p + 32 <= v.chDataEnd(ch); p += 32, ++total)
          windows.insert(std::vector<tarn::adc_type>(p, p + 32));
    }
  EXPECT_EQ(windows.size(), total);

  std::vector<artdaq::Fragment> alone, threaded(40);
  for (uint64_t s = 1; s <= 40; ++s) alone.push_back(b0->fragmentAt(2, s));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (uint64_t s = 40 - t; s >= 1 && s <= 40; s -= 4) threaded[s - 1] = b0->fragmentAt(2, s);
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < alone.size(); ++i)
    EXPECT_TRUE(alone[i] == threaded[i]) << "sequence ID " << i + 1;
}

// The global channels of a V1720/V1724 fragment whose samples left the flat
// baseline (no noise, no dark pulses): the channels that saw light.
uint64_t litChannels(artdaq::Fragment const& f, unsigned baseline) {
  tarn::V172xFragment const v(f);
  uint64_t bits = 0;
  for (int ch = 0; ch < 8; ++ch) {
    bool const lit = std::any_of(v.chDataBegin(ch), v.chDataEnd(ch),
                                 [&](tarn::adc_type s) { return s != baseline; });
    if (lit) bits |= uint64_t{1} << (v.board_id() * 8 + ch);
  }
  return bits;
}

TEST(SimGenerator, BoardsOfOneSequenceIDBelongToOneTrigger) {
  std::string const flat = tarntest::smallDetector +
                           " noise_sd: 0 walk_sd: 0 pickup_MHz: [] pickup_amplitude: [] "
                           "start_time: 1500000000";
  auto b0 = simGenerator("SimV1720", "board_id: 0", flat);
  auto b1 = simGenerator("SimV1720", "board_id: 1", flat);
  auto b2 = simGenerator("SimV1724", "board_id: 2", flat);
  auto trig = simGenerator("SimV1495", "", flat);
  auto tdc = simGenerator("SimV1190", "", flat);
  unsigned laser_lit = 0, tpc_lit = 0;
  for (uint64_t s = 1; s <= 60; ++s) {
    SCOPED_TRACE(s);
    artdaq::Fragment const t = trig->fragmentAt(9, s);
    tarn::V1495Fragment const v1495(t);
    std::vector<artdaq::Fragment> const digitizers = {b0->fragmentAt(9, s), b1->fragmentAt(9, s),
                                                      b2->fragmentAt(9, s)};
    uint64_t lit = 0;
    for (artdaq::Fragment const& f : digitizers) {
      tarn::V172xFragment const v(f);
      EXPECT_EQ(v.event_counter(), s);
      EXPECT_EQ(f.timestamp(), t.timestamp());
      EXPECT_EQ(v.trigger_time_tag(), (t.timestamp() * 5 / 2) & 0x7FFFFFFFu);
      lit |= litChannels(f, f.type() == tarn::Config::V1724_FRAGMENT_TYPE ? 14400 : 3600);
    }
    EXPECT_EQ(v1495.trigger_pattern(), lit);
    EXPECT_EQ(v1495.trigger_counter(), s);
    EXPECT_EQ(v1495.run_number(), 9u);
    uint64_t const gps = uint64_t{1500000000} * 50000000 + t.timestamp();
    EXPECT_EQ(v1495.gps_coarse(), (gps / 50000000) & 0xFFFFFFu);
    EXPECT_EQ(v1495.gps_fine(), gps % 50000000);
    artdaq::Fragment const h = tdc->fragmentAt(9, s);
    EXPECT_EQ(h.timestamp(), t.timestamp());
    EXPECT_EQ((tarn::payloadWord(h, 0) >> 5) & 0x3FFFFFu, s);  // global header event count
    switch (v1495.trigger_type()) {
      case tarn::V1495Fragment::laser:
        laser_lit += lit != 0;
        break;
      case tarn::V1495Fragment::tpc:
        tpc_lit += lit != 0;
        break;
      default:
        EXPECT_EQ(lit, 0u) << "trigger type " << v1495.trigger_type();
    }
  }
  // With 2 PE per laser channel and half the channels lit by a tpc trigger,
  // nearly every such trigger lights a channel.
  EXPECT_GT(laser_lit, 10u);
  EXPECT_GT(tpc_lit, 10u);
}

TEST(SimGenerator, FragmentsHaveTheDetectorSimulationsLayout) {
  tarn::DetectorSimConfig cfg =
      tarn::detectorSimConfig(fhicl::ParameterSet::make(tarntest::smallDetector + " run: 5"));
  tarn::SimEvent const ev = tarn::DetectorSim(cfg).next(1);
  struct Pair {
    artdaq::Fragment generated;
    artdaq::Fragment const& simulated;
  };
  Pair const pairs[] = {
      {simGenerator("SimV1720", "board_id: 1")->fragmentAt(5, 1), ev.v1720.at(1)},
      {simGenerator("SimV1724", "board_id: 2")->fragmentAt(5, 1), ev.v1724.at(0)},
      {simGenerator("SimV1495", "")->fragmentAt(5, 1), ev.v1495.at(0)},
  };
  for (Pair const& p : pairs) {
    SCOPED_TRACE(p.simulated.fragmentID());
    EXPECT_EQ(p.generated.fragmentID(), p.simulated.fragmentID());
    EXPECT_EQ(p.generated.type(), p.simulated.type());
    ASSERT_EQ(p.generated.size(), p.simulated.size());
    EXPECT_EQ(p.generated.sizeBytesMetadata(), p.simulated.sizeBytesMetadata());
    std::size_t const header = 2;  // digitizers: event size, mask and board ID; V1495: run, type
    for (std::size_t w = 0; w < header; ++w) {
      uint32_t mask = p.simulated.type() == tarn::Config::V1495_FRAGMENT_TYPE && w == 1
                          ? 0xFFFu  // the trigger type may differ
                          : 0xFFFFFFFFu;
      EXPECT_EQ(tarn::payloadWord(p.generated, w) & mask, tarn::payloadWord(p.simulated, w) & mask)
          << "word " << w;
    }
  }
  // The digitizer metadata is the same record.
  tarn::V172xFragment::metadata const* a =
      pairs[0].generated.metadata<tarn::V172xFragment::metadata>();
  tarn::V172xFragment::metadata const* b =
      pairs[0].simulated.metadata<tarn::V172xFragment::metadata>();
  EXPECT_EQ(std::memcmp(a, b, sizeof *a), 0);
}

TEST(SimGenerator, TriggerTimesRiseAtTheConfiguredRate) {
  auto g = simGenerator("SimV1495", "trigger_rate_hz: 1000");
  uint64_t last = 0;
  for (uint64_t s = 1; s <= 4000; ++s) {
    uint64_t const t = g->trigger().at(1, s).ticks;
    ASSERT_GT(t, last) << "sequence ID " << s;
    last = t;
  }
  // 4000 triggers at 1 kHz: 4 s of 50 MHz ticks, within a slot.
  EXPECT_NEAR(static_cast<double>(last), 4.0 * 5e7, 5e4);
}

}  // namespace
