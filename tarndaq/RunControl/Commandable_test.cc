// The Commandable state table: every command from every state, legal ones
// moving on and illegal ones refused with the state unchanged; failing and
// throwing actions.
#include "tarndaq/RunControl/Commandable.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tarn::Commandable;

using Command = std::function<bool(Commandable&)>;

// Keyed by the command names that the machine uses in its messages, so one string serves to fire a
// command, look up its expected outcome and build the refusal text. Being a function-local static,
// the table is built at first use.
std::map<std::string, Command> const& commands() {
  static std::map<std::string, Command> const table{
      {"init", [](Commandable& c) { return c.initialize(fhicl::ParameterSet()); }},
      {"soft_init", [](Commandable& c) { return c.soft_initialize(fhicl::ParameterSet()); }},
      {"reinit", [](Commandable& c) { return c.reinitialize(fhicl::ParameterSet()); }},
      {"start", [](Commandable& c) { return c.start(art::RunID(12)); }},
      {"pause", [](Commandable& c) { return c.pause(); }},
      {"resume", [](Commandable& c) { return c.resume(); }},
      {"stop", [](Commandable& c) { return c.stop(); }},
      {"shutdown", [](Commandable& c) { return c.shutdown(); }},
  };
  return table;
}

// How to reach each state from Booted, and where each legal command leads.
struct StateRow {
  std::string state;
  std::vector<std::string> path;
  std::map<std::string, std::string> legal;  // command -> next state
};

// A command missing from a row's legal map is expected to be refused, so a new transition in the
// machine needs an entry here. Shutdown has an empty map: all eight commands must fail there.
std::vector<StateRow> const stateTable{
    {"Booted", {}, {{"init", "Ready"}, {"shutdown", "Shutdown"}}},
    {"Ready",
     {"init"},
     {{"init", "Ready"},
      {"soft_init", "Ready"},
      {"reinit", "Ready"},
      {"start", "Running"},
      {"shutdown", "Shutdown"}}},
    {"Running", {"init", "start"}, {{"pause", "Paused"}, {"stop", "Ready"}}},
    {"Paused", {"init", "start", "pause"}, {{"resume", "Running"}, {"stop", "Ready"}}},
    {"Shutdown", {"shutdown"}, {}},
};

// ASSERT_TRUE returns from the enclosing function, which must therefore be void. It ends this
// helper only, not the test that called it, and at() throws for a step that names no command.
void walk(Commandable& c, std::vector<std::string> const& path) {
  for (auto const& step : path) ASSERT_TRUE(commands().at(step)(c)) << step << ": " << c.failure();
}

// Crosses the five states with the eight commands, 40 pairs in all: 11 are legal and 29 must be
// refused.
TEST(Commandable, StateTable) {
  for (StateRow const& row : stateTable) {
    for (auto const& [name, fire] : commands()) {
      SCOPED_TRACE(row.state + " / " + name);
      // A new object for each pair, since a legal command would move the state for the next one.
      Commandable c;
      walk(c, row.path);
      // Stops the test if walk() gave up early, because the checks below would otherwise judge the
      // wrong state.
      ASSERT_EQ(c.status(), row.state);

      auto const next = row.legal.find(name);
      bool const ok = fire(c);
      if (next != row.legal.end()) {
        EXPECT_TRUE(ok) << c.failure();
        EXPECT_EQ(c.status(), next->second);
        // For "init" in Ready the next state is Ready again, so only the result and the empty text
        // tell success from refusal.
        EXPECT_EQ(c.failure(), "");
      } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(c.status(), row.state);
        // Pins the whole sentence that badTransition() builds, for example: The "pause" command is
        // not legal in the "Booted" state.
        EXPECT_EQ(c.failure(),
                  "The \"" + name + "\" command is not legal in the \"" + row.state + "\" state.");
      }
    }
  }
}

TEST(Commandable, LegalCommandsFollowTheTable) {
  for (StateRow const& row : stateTable) {
    Commandable c;
    walk(c, row.path);
    std::vector<std::string> expected;
    for (auto const& [name, next] : row.legal) expected.push_back(name);
    std::vector<std::string> got = c.legal_commands();
    // Only the set of names is compared; the order in which the machine lists them is not tested
    // here.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << row.state;
  }
}

// An application whose start action refuses or throws, as told.
class Picky : public Commandable {
 public:
  enum class Mode { refuseWithReason, refuseSilently, raise };
  explicit Picky(Mode m) : mode_(m) {}
  // Leaves out the base action, so run() stays empty. The exception reaches the catch in
  // command(), while returning false goes through commandFailed(); both must produce the same form
  // of message.
  bool do_start(art::RunID) override {
    if (mode_ == Mode::raise) throw std::runtime_error("disk full");
    if (mode_ == Mode::refuseWithReason) setFailure("no run number allocated");
    return false;
  }

 private:
  Mode mode_;
};

TEST(Commandable, FailingActionsLeaveTheStateAndSayWhy) {
  struct Case {
    Picky::Mode mode;
    std::string failure;
  };
  std::string const prefix = "The \"start\" command failed in the \"Ready\" state";
  // The three cases cover both endings of the message: a colon with the reason, whether recorded
  // or thrown, and a plain full stop when no reason was given.
  for (Case const& k : {Case{Picky::Mode::refuseWithReason, prefix + ": no run number allocated"},
                        Case{Picky::Mode::refuseSilently, prefix + "."},
                        Case{Picky::Mode::raise, prefix + ": disk full"}}) {
    Picky c(k.mode);
    // Picky overrides the start action alone, so init succeeds and brings the machine to Ready,
    // where start is legal and its action is reached.
    ASSERT_TRUE(c.initialize(fhicl::ParameterSet()));
    EXPECT_FALSE(c.start(art::RunID(3)));
    EXPECT_EQ(c.status(), "Ready");
    EXPECT_EQ(c.failure(), k.failure);
    EXPECT_FALSE(c.run().has_value());
    // The machine still works after the failure.
    EXPECT_TRUE(c.shutdown());
  }
}

TEST(Commandable, InvalidRunIsRefused) {
  Commandable c;
  ASSERT_TRUE(c.initialize(fhicl::ParameterSet()));
  // A default-constructed RunID is not valid, so the base do_start() refuses it although start is
  // legal in Ready.
  EXPECT_FALSE(c.start(art::RunID()));
  EXPECT_EQ(c.status(), "Ready");
  EXPECT_NE(c.failure().find("run number"), std::string::npos);
}

TEST(Commandable, KeepsConfigurationAndRun) {
  Commandable c;
  fhicl::ParameterSet pset = fhicl::ParameterSet::make("a: 1 b: \"x\"");
  ASSERT_TRUE(c.initialize(pset));
  EXPECT_EQ(c.configuration().get<int>("a"), 1);
  ASSERT_TRUE(c.start(art::RunID(42)));
  ASSERT_TRUE(c.run().has_value());
  EXPECT_EQ(c.run()->run(), 42u);
  // Traces both values through report(): the state comes from the machine, the number from the run
  // that do_start() stored.
  EXPECT_EQ(c.report(), "Commandable: state Running, run 42");
}

}  // namespace
