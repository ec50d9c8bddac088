// statemap: the run-time support of the state-machine contexts that the state
// machine compiler generates (header only). A generated context derives from
// FSMContext; its states derive from State and are static objects that live for
// the whole program. A context never owns a state: it only points at them.
//
// Callers must not use a context from two threads at once (it takes no lock),
// and must not destroy a state while a context points at it.
#ifndef statemap_h
#define statemap_h

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace statemap {

// Base of every error raised by the run-time support.
class SmcException : public std::runtime_error {
 public:
  explicit SmcException(std::string const& reason) : std::runtime_error(reason) {}
};

// Raised when a context is asked for its state while it has none: the state
// is unset from the moment a transition leaves one state until it enters the
// next.
class StateUndefinedException : public SmcException {
 public:
  StateUndefinedException() : SmcException("transition invoked while in transition") {}
};

// Raised by a state that neither defines a transition nor has a default for
// it; names the state and the transition.
class TransitionUndefinedException : public SmcException {
 public:
  TransitionUndefinedException(std::string state, std::string transition)
      : SmcException("no such transition in current state"),
        state_(std::move(state)),
        transition_(std::move(transition)) {}

  // The name of the state that refused the transition.
  std::string const& getState() const noexcept { return state_; }
  // The name of the refused transition.
  std::string const& getTransition() const noexcept { return transition_; }

 private:
  std::string state_;
  std::string transition_;
};

// Raised when popState() is called on an empty state stack.
class PopOnEmptyStateStackException : public SmcException {
 public:
  PopOnEmptyStateStackException() : SmcException("no state to pop from state stack") {}
};

// One state of a machine: a name (the generator writes "Map::State") and a
// number unique within the machine. The name must outlive the state; the
// generator passes string literals.
class State {
 public:
  State(char const* name, int stateId) : name_(name), stateId_(stateId) {}
  State(State const&) = delete;
  State& operator=(State const&) = delete;
  virtual ~State() = default;

  // The state's name as the generator wrote it.
  char const* getName() const noexcept { return name_; }
  // The state's number.
  int getId() const noexcept { return stateId_; }

 private:
  char const* name_;
  int stateId_;
};

// What every generated context has in common: the current state (null while
// a transition is under way or before one is set), the previous state, a stack
// of pushed states and the name of the transition under way. Destroying a
// context frees its stack and its transition name, never a state.
class FSMContext {
 public:
  FSMContext(FSMContext const&) = delete;
  FSMContext& operator=(FSMContext const&) = delete;
  virtual ~FSMContext() = default;

  // Runs the entry action of the start state; generated per machine.
  virtual void enterStartState() = 0;

  // True while no state is current, i.e. inside a transition.
  bool isInTransition() const noexcept { return state_ == nullptr; }

  // The name of the transition under way, or an empty string between them.
  std::string const& getTransition() const noexcept { return transition_; }
  // Records the transition under way; nullptr clears it. The name is copied.
  void setTransition(char const* name) { transition_ = name != nullptr ? name : ""; }

  // The state left by the latest transition (null before the first one).
  State* getPreviousState() const noexcept { return previousState_; }

  // Makes `state` current, remembering the current one as the previous.
  void setState(State& state) {
    if (state_ != nullptr) previousState_ = state_;
    state_ = &state;
  }
  // Leaves the current state: it becomes the previous one and none is current.
  void clearState() noexcept {
    previousState_ = state_;
    state_ = nullptr;
  }

  // Pushes the current state and makes `state` current.
  void pushState(State& state) {
    if (state_ != nullptr) stateStack_.push_back(state_);
    setState(state);
  }
  // Makes the most recently pushed state current again.
  void popState() {
    if (stateStack_.empty()) throw PopOnEmptyStateStackException();
    previousState_ = state_;
    state_ = stateStack_.back();
    stateStack_.pop_back();
  }
  // Forgets every pushed state.
  void emptyStateStack() noexcept { stateStack_.clear(); }
  // Number of pushed states.
  std::size_t stateStackDepth() const noexcept { return stateStack_.size(); }

 protected:
  FSMContext() = default;
  explicit FSMContext(State& startState) : state_(&startState) {}

  // The current state; generated contexts read it directly.
  State* state_ = nullptr;

 private:
  State* previousState_ = nullptr;
  std::vector<State*> stateStack_;
  std::string transition_;
};

}  // namespace statemap

#endif
