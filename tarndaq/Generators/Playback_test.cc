// Playback: a data file written by the art program (the detector simulation
// source and RootOutput) is played back board by board, bit for bit and in
// file order, whether the instance is given or found from the fragment ID;
// a run starts again at the first event; events lacking the fragment are
// skipped with a count, or are an error; tables that do not fit the file are
// refused.
#include "ArtJob_test.hh"
#include "DataFileEvents_test.hh"

#include "tarndaq/Generators/FragmentGenerator.hh"
#include "tarndaq/Generators/PlaybackGenerator.hh"
#include "tarndaq/Simulation/DetectorSim.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds both the art job and the in-memory simulation, so the same seed and settings give both the
// same events. numberEvents must agree with the loop in SetUpTestSuite().
std::string const simTable =
    "run: 4 boards: 2 record_length: 100 noise_pool_samples: 1000 numberEvents: 5 seed: 11";

// The file is opened and searched during construction, so a table that does not fit throws from
// this call already.
std::unique_ptr<tarn::FragmentGenerator> playback(std::string const& file,
                                                  std::string const& keys) {
  return tarn::makeFragmentGenerator(
      fhicl::ParameterSet::make("generator_type: Playback fileName: \"" + file + "\" " + keys));
}

// The art job runs once for the whole suite. Its file is compared with events_, which a second
// simulation makes directly from the same table.
class PlaybackOfSimulation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new arttest::ScratchDir;
    std::string const job =
        "process_name: SIM\n"
        "source: { module_type: TarnDetectorSim " +
        simTable +
        " }\n"
        "outputs: { out: { module_type: RootOutput fileName: \"sim.art\" } }\n";
    arttest::JobResult const r = arttest::runArt(*dir_, {"-c", dir_->write("job.fcl", job)});
    ASSERT_EQ(r.status, 0) << r.err;
    tarn::DetectorSim sim(tarn::detectorSimConfig(fhicl::ParameterSet::make(simTable)));
    // Made in order from event 1, because each simulated trigger time follows from the one before.
    for (uint32_t e = 1; e <= 5; ++e) events_.push_back(sim.next(e));
  }
  static void TearDownTestSuite() {
    delete dir_;
    events_.clear();
  }

  static arttest::ScratchDir* dir_;
  static std::vector<tarn::SimEvent> events_;
};

arttest::ScratchDir* PlaybackOfSimulation::dir_ = nullptr;
std::vector<tarn::SimEvent> PlaybackOfSimulation::events_;

// One board to play: its table keys, the kind they must lead to, and a function that picks the
// expected fragment. That function returns a reference into the event, so the event must outlive
// its use.
struct BoardCase {
  char const* keys;
  char const* kind;
  artdaq::Fragment const& (*expected)(tarn::SimEvent const&);
};

BoardCase const boards[] = {{"fragment_id: 1 instance: V1720", "V1720",
                             [](tarn::SimEvent const& e) -> auto& {return e.v1720.at(1);
}  // namespace
}
, {"fragment_id: 0", "V1720", [](tarn::SimEvent const& e) -> auto& {return e.v1720.at(0);
}
}
, {"fragment_id: 32 label: daq", "V1495",
   [](tarn::SimEvent const& e) -> auto& {return e.v1495.at(0);
}
}
, {"fragment_id: 33 instance: V1190 on_missing: error", "V1190",
   [](tarn::SimEvent const& e) -> auto& {return e.v1190.at(0);
}
}
,
}
;

TEST_F(PlaybackOfSimulation, YieldsEachBoardsFragmentsBitForBit) {
  for (BoardCase const& c : boards) {
    SCOPED_TRACE(c.keys);
    auto g = playback(dir_->file("sim.art"), c.keys);
    EXPECT_EQ(g->kind(), c.kind);
    EXPECT_EQ(g->fragmentID(), c.expected(events_.front()).fragmentID());
    EXPECT_THROW(g->next(), cet::exception);  // before startRun
    // The second pass begins with a reader that has reached its end, so it succeeds only if
    // startRun() really goes back to the first event.
    for (uint32_t run : {1u, 2u}) {           // a second run plays the file again
      g->startRun(run);
      for (tarn::SimEvent const& e : events_) {
        std::optional<artdaq::Fragment> f = g->next();
        ASSERT_TRUE(f) << "event " << e.event;
        EXPECT_TRUE(*f == c.expected(e)) << "event " << e.event;
      }
      // Five events give five fragments; the sixth call has to report the end rather than throw.
      EXPECT_FALSE(g->next());
    }
  }
}

// ID 7 passes the key checks and fails in the search through the events. The other three leave no
// candidate product at all, and their text shows up in the message because it quotes the label,
// instance and process that were wanted.
TEST_F(PlaybackOfSimulation, RefusesTablesThatDoNotFitTheFile) {
  struct Bad {
    char const* keys;
    char const* named;
  } const bad[] = {
      {"fragment_id: 7", "fragment_id"},            // no board 7 in any product
      {"fragment_id: 0 instance: V1724", "V1724"},  // no V1724 product
      {"fragment_id: 0 label: unhuffV1720", "unhuffV1720"},
      {"fragment_id: 0 process: RECO", "RECO"},
  };
  for (Bad const& c : bad) {
    SCOPED_TRACE(c.keys);
    try {
      playback(dir_->file("sim.art"), c.keys);
      ADD_FAILURE() << "accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "Configuration");
      EXPECT_NE(e.explain_self().find(c.named), std::string::npos) << e.explain_self();
    }
  }
}

// The first payload word encodes both arguments, so a fragment of the wrong event or board
// compares unequal: event 4, board 1 gives 401, and board 0 of that event gives 400.
artdaq::Fragment board(uint64_t seq, artdaq::Fragment::fragment_id_t id) {
  artdaq::Fragment f(2, seq, id, 3);
  f.dataBegin()[0] = seq * 100 + id;
  return f;
}

// Events 1 to 4; event 2 lacks board 1, event 3 lacks the V1720 product.
std::vector<tarntest::FileEvent> gappyEvents() {
  std::vector<tarntest::FileEvent> events(4);
  for (uint32_t e = 1; e <= 4; ++e) {
    events[e - 1].event = e;
    // Present in all four events, so event 3 still holds a product and lacks just the V1720 one.
    events[e - 1].products["V1495"] = {board(e, 32)};
    // The two gaps reach different branches of findFragment(): event 2 has the product without
    // board 1, event 3 has no V1720 product.
    if (e == 2) events[e - 1].products["V1720"] = {board(e, 0)};
    if (e != 2 && e != 3) events[e - 1].products["V1720"] = {board(e, 0), board(e, 1)};
  }
  return events;
}

TEST(Playback, SkipsEventsWithoutTheFragmentOrFailsOnThem) {
  arttest::ScratchDir dir;
  tarntest::writeEvents(dir.file("gaps.art"), 1, gappyEvents());
  // Built directly, since playback() returns a base class pointer and this test reads
  // skippedEvents().
  tarn::PlaybackGenerator skip(fhicl::ParameterSet::make(
      "generator_type: Playback fragment_id: 1 instance: V1720 fileName: \"" +
      dir.file("gaps.art") + "\""));
  skip.startRun(1);
  // The second call passes over events 2 and 3 by itself before returning the fragment of event 4.
  for (uint64_t seq : {1u, 4u}) {
    std::optional<artdaq::Fragment> f = skip.next();
    ASSERT_TRUE(f);
    EXPECT_TRUE(*f == board(seq, 1));
  }
  EXPECT_FALSE(skip.next());
  // Events 2 and 3 count; reaching the end of the file adds nothing.
  EXPECT_EQ(skip.skippedEvents(), 2u);

  auto fail = playback(dir.file("gaps.art"), "fragment_id: 1 instance: V1720 on_missing: error");
  fail->startRun(1);
  // Event 1 holds board 1, so the error setting has no effect until the next call.
  EXPECT_TRUE(fail->next());
  try {
    fail->next();
    ADD_FAILURE() << "event 2 lacks the fragment";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "Playback");
    EXPECT_NE(e.explain_self().find("event 2"), std::string::npos) << e.explain_self();
  }
}

TEST(Playback, NeedsTheProcessWhenTwoMadeTheProduct) {
  arttest::ScratchDir dir;
  std::string const path = dir.file("two.art");
  {
    // The inner scope destroys the writer before the file is opened for playback.
    art::DataFileWriter w(path);
    w.writeProcessHistory({"DAQ", "REDO"});
    std::string const type = art::typeName<tarntest::Fragments>();
    // The two products differ in process name only, which is the case that label and instance
    // cannot tell apart.
    std::int64_t const a = w.addProduct({type, "daq", "V1720", "DAQ"});
    std::int64_t const b = w.addProduct({type, "daq", "V1720", "REDO"});
    w.writeRun(art::RunID(1));
    w.writeSubRun(art::SubRunID(1, 1));
    auto bytes = [&](uint64_t seq) {
      art::Wrapper<tarntest::Fragments> const p(
          std::make_unique<tarntest::Fragments>(tarntest::Fragments{board(seq, 0)}));
      return art::DictionaryRegistry::instance().write(type, p);
    };
    // Both products belong to the same event but carry different sequence IDs, 1 for DAQ and 2 for
    // REDO, so the fragment played back reveals which process was chosen.
    w.writeEvent(art::EventID(1, 1, 1), {{a, bytes(1)}, {b, bytes(2)}});
    w.close();
  }
  // Giving the instance does not help: two candidates remain, and the message must point to the
  // "process" key.
  try {
    playback(path, "fragment_id: 0 instance: V1720");
    ADD_FAILURE() << "accepted a product of two processes";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "Configuration");
    EXPECT_NE(e.explain_self().find("\"process\""), std::string::npos) << e.explain_self();
  }
  // The process leaves one candidate, and the missing instance is then found through fragment ID
  // 0.
  auto g = playback(path, "fragment_id: 0 process: REDO");
  g->startRun(1);
  std::optional<artdaq::Fragment> f = g->next();
  ASSERT_TRUE(f);
  EXPECT_TRUE(*f == board(2, 0));
}

}  // namespace
