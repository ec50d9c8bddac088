// Event building from fragments in any order: complete events as soon as
// they are, incomplete ones after the timeout and at the end of a run, and
// duplicate, late and unexpected fragments refused without touching the
// events.
#include "tarndaq/DaqApps/EventAssembler.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarn {
namespace {

using Clock = EventAssembler::Clock;
using namespace std::chrono_literals;

artdaq::Fragment fragment(std::uint64_t seq, artdaq::Fragment::fragment_id_t id) {
  artdaq::Fragment f(2, seq, id, 3);
  f.dataBegin()[0] = seq * 100 + id;
  return f;
}

std::vector<std::uint64_t> sequences(std::vector<BuiltEvent> const& events) {
  std::vector<std::uint64_t> s;
  for (auto const& e : events) s.push_back(e.sequenceID);
  return s;
}

TEST(EventAssembler, BuildsEachEventOnceFromOneFragmentOfEachID) {
  EventAssembler a({2, 0, 1}, 5s);
  Clock::time_point const t0{};
  std::vector<BuiltEvent> out;
  // Fragments of three events, interleaved, from three senders.
  struct Step {
    std::uint64_t seq;
    artdaq::Fragment::fragment_id_t id;
    EventAssembler::Outcome outcome;
    std::size_t built;  // events handed out so far
  };
  using O = EventAssembler::Outcome;
  std::vector<Step> const steps{
      {1, 0, O::Added, 0}, {2, 0, O::Added, 0}, {1, 1, O::Added, 0},     {1, 1, O::Duplicate, 0},
      {2, 2, O::Added, 0}, {1, 2, O::Added, 1}, {1, 0, O::Duplicate, 1}, {3, 7, O::Unexpected, 1},
      {2, 1, O::Added, 2}, {3, 1, O::Added, 2},
  };
  for (auto const& s : steps) {
    SCOPED_TRACE("sequence ID " + std::to_string(s.seq) + ", fragment " + std::to_string(s.id));
    EXPECT_EQ(a.add(fragment(s.seq, s.id), 10 + s.id, t0, out), s.outcome);
    EXPECT_EQ(out.size(), s.built);
  }
  ASSERT_EQ(sequences(out), (std::vector<std::uint64_t>{1, 2}));
  for (auto const& e : out) {
    EXPECT_TRUE(e.complete());
    ASSERT_EQ(e.fragments.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(e.fragments[i].fragmentID(), i);
      EXPECT_EQ(e.fragments[i].dataBegin()[0], e.sequenceID * 100 + i);
      EXPECT_EQ(e.sources[i], static_cast<int>(10 + i));
    }
  }
  EXPECT_EQ(a.openEvents(), 1u);
}

TEST(EventAssembler, EventsMissingFragmentsGoOnIncompleteAfterTheTimeoutOrAtTheEnd) {
  EventAssembler a({0, 1}, 5s);
  Clock::time_point const t0{};
  std::vector<BuiltEvent> out;
  a.add(fragment(1, 0), 1, t0, out);
  a.add(fragment(2, 1), 1, t0 + 2s, out);
  a.add(fragment(3, 0), 1, t0 + 4s, out);
  a.expire(t0 + 4s, out);
  EXPECT_TRUE(out.empty());
  a.expire(t0 + 6s, out);  // only event 1 is 5 s old
  ASSERT_EQ(sequences(out), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(out[0].missing, (std::vector<artdaq::Fragment::fragment_id_t>{1}));
  EXPECT_EQ(out[0].fragments.size(), 1u);
  // The missing fragment comes after all: late, refused.
  EXPECT_EQ(a.add(fragment(1, 1), 1, t0 + 7s, out), EventAssembler::Outcome::Late);
  a.flush(out);
  EXPECT_EQ(sequences(out), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(out[1].missing, (std::vector<artdaq::Fragment::fragment_id_t>{0}));
  EXPECT_EQ(a.openEvents(), 0u);
}

TEST(EventAssembler, RefusesAnExpectedSetThatCannotBuildEvents) {
  EXPECT_THROW(EventAssembler({}, 1s), cet::exception);
  EXPECT_THROW(EventAssembler({1, 2, 1}, 1s), cet::exception);
}

}  // namespace
}  // namespace tarn
