// The command state-machine context: getState()/enterStartState() without a
// state and with a foreign one, the entry action dispatch, the transition
// name, and that destroying a context leaves its states alone.
#include "tarndaq/RunControl/CommandableContext.hh"
#include "tarndaq/RunControl/Commandable.hh"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

using tarn::Commandable;
using tarn::CommandableContext;
using tarn::CommandableState;

// A state of some other machine.
struct ForeignState : statemap::State {
  ForeignState() : statemap::State("OtherFSM::Idle", 7) {}
};

// A state of this machine whose entry action records the context it ran with.
struct RecordingState : CommandableState {
  RecordingState() : CommandableState("CommandableFSM::Recording", 99) {}
  void Entry(CommandableContext& context) override { entered = &context; }
  CommandableContext* entered = nullptr;
};

// A state that counts its destructions.
struct CountedState : statemap::State {
  explicit CountedState(int* deaths) : statemap::State("OtherFSM::Counted", 1), deaths_(deaths) {}
  ~CountedState() override { ++*deaths_; }
  int* deaths_;
};

TEST(CommandableContext, NoCurrentStateThrowsStateUndefined) {
  Commandable owner;
  CommandableContext context(owner);
  context.clearState();
  ASSERT_TRUE(context.isInTransition());
  try {
    context.getState();
    FAIL() << "getState() returned without a state";
  } catch (statemap::StateUndefinedException const& e) {
    EXPECT_STREQ(e.what(), "transition invoked while in transition");
  }
  EXPECT_THROW(context.enterStartState(), statemap::StateUndefinedException);
  // Commands fail the same way, and the transition name is not left behind.
  EXPECT_THROW(context.stop(), statemap::StateUndefinedException);
  EXPECT_EQ(context.getTransition(), "");
}

TEST(CommandableContext, ForeignStateThrowsBadCast) {
  Commandable owner;
  ForeignState foreign;
  CommandableContext fromStart(owner, foreign);
  EXPECT_THROW(fromStart.getState(), std::bad_cast);
  EXPECT_THROW(fromStart.enterStartState(), std::bad_cast);

  CommandableContext switched(owner);
  switched.setState(foreign);
  EXPECT_THROW(switched.getState(), std::bad_cast);
}

TEST(CommandableContext, EnterStartStateRunsTheCurrentStatesEntry) {
  Commandable owner;
  RecordingState recording;
  CommandableContext context(owner, recording);
  EXPECT_EQ(&context.getState(), &recording);
  EXPECT_EQ(&context.getOwner(), &owner);
  context.enterStartState();
  EXPECT_EQ(recording.entered, &context);
}

TEST(CommandableContext, StartsInBooted) {
  Commandable owner;
  CommandableContext context(owner);
  EXPECT_STREQ(context.getState().getName(), "CommandableFSM::Booted");
  EXPECT_EQ(context.getState().getId(), 0);
}

TEST(CommandableContext, DestructionFreesNoState) {
  int deaths = 0;
  {
    CountedState a(&deaths), b(&deaths);
    {
      Commandable owner;
      CommandableContext context(owner);
      context.pushState(a);
      context.pushState(b);
      context.setTransition("init");
      EXPECT_EQ(context.stateStackDepth(), 2u);
    }
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 2);
}

// An owner whose init action looks at the transition name and then fails.
class Inspecting : public Commandable {
 public:
  bool do_initialize(fhicl::ParameterSet const&) override {
    seen = fsm().getTransition();
    inTransition = fsm().isInTransition();
    throw std::runtime_error("hardware missing");
  }
  std::string seen;
  bool inTransition = true;
};

TEST(CommandableContext, TransitionNameIsSetDuringAndClearedAfterEvenOnThrow) {
  Inspecting owner;
  EXPECT_FALSE(owner.initialize(fhicl::ParameterSet()));
  EXPECT_EQ(owner.seen, "init");
  EXPECT_FALSE(owner.inTransition);  // guards run while the state is still current
  EXPECT_EQ(owner.status(), "Booted");
}

}  // namespace
