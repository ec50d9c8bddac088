// The compiler's output for Commandable.sm: the states, their transitions and
// the context's forwarding members.
#include "tarndaq/DAQ/CommandableContext.hh"

#include "tarndaq/DAQ/Commandable.hh"

#include <typeinfo>

namespace tarn {

// The state objects are static and shared by all contexts in the process, so anything that belongs
// to one Commandable must live in its context or in the Commandable itself.
CommandableFSM_Booted CommandableFSM::Booted("CommandableFSM::Booted", 0);
CommandableFSM_Ready CommandableFSM::Ready("CommandableFSM::Ready", 1);
CommandableFSM_Running CommandableFSM::Running("CommandableFSM::Running", 2);
CommandableFSM_Paused CommandableFSM::Paused("CommandableFSM::Paused", 3);
CommandableFSM_Shutdown CommandableFSM::Shutdown("CommandableFSM::Shutdown", 4);

namespace {

// Leaves the current state for `next`, running the exit and entry actions.
void moveTo(CommandableContext& context, CommandableState& next) {
  // The order matters: Exit runs while the old state is still current, and getState is asked again
  // after setState so that Entry runs on the new one. A transition from a state to itself goes
  // through both as well.
  context.getState().Exit(context);
  context.setState(next);
  context.getState().Entry(context);
}

}  // namespace

// ---- CommandableState: every transition defaults to Default() ----

void CommandableState::init(CommandableContext& context, fhicl::ParameterSet const&) {
  // A state class overrides only the commands that are legal in it. Any other command lands in one
  // of these functions, and the state's own Default then decides how it is refused.
  Default(context);
}
void CommandableState::soft_init(CommandableContext& context, fhicl::ParameterSet const&) {
  Default(context);
}
void CommandableState::reinit(CommandableContext& context, fhicl::ParameterSet const&) {
  Default(context);
}
void CommandableState::start(CommandableContext& context, art::RunID) { Default(context); }
void CommandableState::pause(CommandableContext& context) { Default(context); }
void CommandableState::resume(CommandableContext& context) { Default(context); }
void CommandableState::stop(CommandableContext& context) { Default(context); }
void CommandableState::shutdown(CommandableContext& context) { Default(context); }

std::vector<std::string> const& CommandableState::getTransitions() const {
  static std::vector<std::string> const none;
  // A function-local static gives callers a reference that stays valid after the call. A state
  // class without a list of its own thus reports no legal commands.
  return none;
}

// Last resort for a state that does not replace Default. It reads the command's name from the
// context, so it relies on transition having set that name.
void CommandableState::Default(CommandableContext& context) {
  throw statemap::TransitionUndefinedException(context.getState().getName(),
                                               context.getTransition());
}

// ---- Default ----

void CommandableFSM_Default::Default(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  // Records the refusal and returns normally, without moveTo, so the current state is kept and
  // Commandable finds a non-empty failure text.
  ctxt.badTransition();
}

// ---- Booted ----

void CommandableFSM_Booted::init(CommandableContext& context, fhicl::ParameterSet const& pset) {
  // The pattern for all guarded transitions below: the action runs while the old state is still
  // current, and only a true result moves on. If the action throws, neither branch runs, and the
  // exception passes through transition with the state unchanged.
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_initialize(pset)) {
    moveTo(context, CommandableFSM::Ready);
  } else {
    ctxt.commandFailed();
  }
}

// Lets a process that was never configured be shut down directly.
void CommandableFSM_Booted::shutdown(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_shutdown()) {
    moveTo(context, CommandableFSM::Shutdown);
  } else {
    ctxt.commandFailed();
  }
}

std::vector<std::string> const& CommandableFSM_Booted::getTransitions() const {
  // Must name exactly the transitions this class overrides. The list is kept by hand, and
  // Commandable hands it out as the legal commands, so a new transition needs an entry here too.
  static std::vector<std::string> const names{"init", "shutdown"};
  return names;
}

// ---- Ready ----

void CommandableFSM_Ready::init(CommandableContext& context, fhicl::ParameterSet const& pset) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_initialize(pset)) {
    moveTo(context, CommandableFSM::Ready);
  } else {
    ctxt.commandFailed();
  }
}

// Booted has no version of this transition, so a soft initialization is refused until a first init
// has succeeded.
void CommandableFSM_Ready::soft_init(CommandableContext& context,
                                     fhicl::ParameterSet const& pset) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_soft_initialize(pset)) {
    moveTo(context, CommandableFSM::Ready);
  } else {
    ctxt.commandFailed();
  }
}

void CommandableFSM_Ready::reinit(CommandableContext& context, fhicl::ParameterSet const& pset) {
  Commandable& ctxt = context.getOwner();
  // Differs from init and soft_init only in the action called; all three end in Ready.
  if (ctxt.do_reinitialize(pset)) {
    moveTo(context, CommandableFSM::Ready);
  } else {
    ctxt.commandFailed();
  }
}

void CommandableFSM_Ready::start(CommandableContext& context, art::RunID id) {
  Commandable& ctxt = context.getOwner();
  // Ready is still current while the action runs, so a failed start is reported as having failed
  // in the "Ready" state.
  if (ctxt.do_start(id)) {
    moveTo(context, CommandableFSM::Running);
  } else {
    ctxt.commandFailed();
  }
}

// Running and Paused have no such transition, so a run must be stopped before the process can be
// shut down.
void CommandableFSM_Ready::shutdown(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_shutdown()) {
    moveTo(context, CommandableFSM::Shutdown);
  } else {
    ctxt.commandFailed();
  }
}

std::vector<std::string> const& CommandableFSM_Ready::getTransitions() const {
  // The order is what callers of legal_commands see.
  static std::vector<std::string> const names{"init", "soft_init", "reinit", "start", "shutdown"};
  return names;
}

// ---- Running ----

void CommandableFSM_Running::pause(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_pause()) {
    moveTo(context, CommandableFSM::Paused);
  } else {
    ctxt.commandFailed();
  }
}

void CommandableFSM_Running::stop(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_stop()) {
    // Goes back to Ready rather than Booted, so the next run can start without another init.
    moveTo(context, CommandableFSM::Ready);
  } else {
    ctxt.commandFailed();
  }
}

std::vector<std::string> const& CommandableFSM_Running::getTransitions() const {
  static std::vector<std::string> const names{"pause", "stop"};
  return names;
}

// ---- Paused ----

void CommandableFSM_Paused::resume(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_resume()) {
    moveTo(context, CommandableFSM::Running);
  } else {
    ctxt.commandFailed();
  }
}

// A paused run can be stopped without resuming it. The action is the one used from Running, so an
// override of do_stop must handle both situations.
void CommandableFSM_Paused::stop(CommandableContext& context) {
  Commandable& ctxt = context.getOwner();
  if (ctxt.do_stop()) {
    moveTo(context, CommandableFSM::Ready);
  } else {
    ctxt.commandFailed();
  }
}

std::vector<std::string> const& CommandableFSM_Paused::getTransitions() const {
  static std::vector<std::string> const names{"resume", "stop"};
  return names;
}

// ---- CommandableContext ----

CommandableContext::CommandableContext(Commandable& owner)
    : statemap::FSMContext(CommandableFSM::Booted), _owner(owner) {}

// Starts in a state chosen by the caller. As in the other constructor, no entry action runs until
// enterStartState is called.
CommandableContext::CommandableContext(Commandable& owner, statemap::State& state)
    : statemap::FSMContext(state), _owner(owner) {}

CommandableContext::~CommandableContext() = default;

// Runs only the entry action, because there is no earlier state to exit. It belongs once, after
// construction and before the first command.
void CommandableContext::enterStartState() { getState().Entry(*this); }

CommandableState& CommandableContext::getState() const {
  if (state_ == nullptr) throw statemap::StateUndefinedException();
  // The base class stores a plain statemap::State. The reference cast throws std::bad_cast if that
  // object is not a CommandableState, so a wrong state cannot go unnoticed.
  return dynamic_cast<CommandableState&>(*state_);
}

template <class Fire>
void CommandableContext::transition(char const* name, Fire fire) {
  // The name is set before the state is looked up and stays set for the whole transition, because
  // the refusal texts and the exception thrown by Default read it.
  setTransition(name);
  try {
    fire(getState());
  } catch (...) {
    // Cleared on the failing path too, so no stale command name remains. The exception then
    // continues to Commandable, which turns it into the failure text.
    setTransition(nullptr);
    throw;
  }
  setTransition(nullptr);
}

void CommandableContext::init(fhicl::ParameterSet const& pset) {
  // The state's function gets the whole context, through which it reaches the owner's actions and
  // changes the current state. Capturing by reference is enough, since transition calls the lambda
  // before returning.
  transition("init", [&](CommandableState& s) { s.init(*this, pset); });
}
void CommandableContext::soft_init(fhicl::ParameterSet const& pset) {
  transition("soft_init", [&](CommandableState& s) { s.soft_init(*this, pset); });
}
void CommandableContext::reinit(fhicl::ParameterSet const& pset) {
  transition("reinit", [&](CommandableState& s) { s.reinit(*this, pset); });
}
void CommandableContext::start(art::RunID id) {
  // Here id is this function's own parameter, which outlives the call to transition, so capturing
  // it by reference is fine.
  transition("start", [&](CommandableState& s) { s.start(*this, id); });
}
void CommandableContext::pause() {
  transition("pause", [&](CommandableState& s) { s.pause(*this); });
}
void CommandableContext::resume() {
  transition("resume", [&](CommandableState& s) { s.resume(*this); });
}
void CommandableContext::stop() {
  transition("stop", [&](CommandableState& s) { s.stop(*this); });
}
void CommandableContext::shutdown() {
  transition("shutdown", [&](CommandableState& s) { s.shutdown(*this); });
}

}  // namespace tarn
