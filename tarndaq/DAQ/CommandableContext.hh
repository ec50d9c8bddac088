// CommandableContext: the command state machine that every Commandable
// carries, as the state machine compiler emits it from Commandable.sm (keep
// the two in step). The states are static objects of CommandableFSM; the
// context points at the current one and forwards each command to it.
//
// Callers must serialise all calls on one context (it takes no lock) and keep
// the owner alive for the life of the context.
#ifndef tarndaq_DAQ_CommandableContext_hh
#define tarndaq_DAQ_CommandableContext_hh

#include "art/Persistency/Provenance/RunID.h"
#include "fhiclcpp/ParameterSet.h"
#include "statemap.h"

#include <string>
#include <vector>

namespace tarn {

class Commandable;
class CommandableContext;
class CommandableFSM_Default;
class CommandableFSM_Booted;
class CommandableFSM_Ready;
class CommandableFSM_Running;
class CommandableFSM_Paused;
class CommandableFSM_Shutdown;

// The states of the machine.
class CommandableFSM {
 public:
  static CommandableFSM_Booted Booted;
  static CommandableFSM_Ready Ready;
  static CommandableFSM_Running Running;
  static CommandableFSM_Paused Paused;
  static CommandableFSM_Shutdown Shutdown;
};

// Base of every state of the machine. A transition a state does not define
// goes to Default(), which throws statemap::TransitionUndefinedException
// unless the machine's Default state says otherwise.
class CommandableState : public statemap::State {
 public:
  CommandableState(char const* name, int stateId) : statemap::State(name, stateId) {}

  // Entry and exit actions; none unless a state defines them.
  virtual void Entry(CommandableContext&) {}
  virtual void Exit(CommandableContext&) {}

  virtual void init(CommandableContext& context, fhicl::ParameterSet const& pset);
  virtual void soft_init(CommandableContext& context, fhicl::ParameterSet const& pset);
  virtual void reinit(CommandableContext& context, fhicl::ParameterSet const& pset);
  virtual void start(CommandableContext& context, art::RunID id);
  virtual void pause(CommandableContext& context);
  virtual void resume(CommandableContext& context);
  virtual void stop(CommandableContext& context);
  virtual void shutdown(CommandableContext& context);

  // The names of the transitions this state defines, in the order of the
  // description.
  virtual std::vector<std::string> const& getTransitions() const;

 protected:
  virtual void Default(CommandableContext& context);
};

// The machine's Default state: refuses every transition that a state does
// not define, staying in that state.
class CommandableFSM_Default : public CommandableState {
 public:
  CommandableFSM_Default(char const* name, int stateId) : CommandableState(name, stateId) {}

 protected:
  void Default(CommandableContext& context) override;
};

class CommandableFSM_Booted : public CommandableFSM_Default {
 public:
  CommandableFSM_Booted(char const* name, int stateId) : CommandableFSM_Default(name, stateId) {}
  void init(CommandableContext& context, fhicl::ParameterSet const& pset) override;
  void shutdown(CommandableContext& context) override;
  std::vector<std::string> const& getTransitions() const override;
};

class CommandableFSM_Ready : public CommandableFSM_Default {
 public:
  CommandableFSM_Ready(char const* name, int stateId) : CommandableFSM_Default(name, stateId) {}
  void init(CommandableContext& context, fhicl::ParameterSet const& pset) override;
  void soft_init(CommandableContext& context, fhicl::ParameterSet const& pset) override;
  void reinit(CommandableContext& context, fhicl::ParameterSet const& pset) override;
  void start(CommandableContext& context, art::RunID id) override;
  void shutdown(CommandableContext& context) override;
  std::vector<std::string> const& getTransitions() const override;
};

class CommandableFSM_Running : public CommandableFSM_Default {
 public:
  CommandableFSM_Running(char const* name, int stateId) : CommandableFSM_Default(name, stateId) {}
  void pause(CommandableContext& context) override;
  void stop(CommandableContext& context) override;
  std::vector<std::string> const& getTransitions() const override;
};

class CommandableFSM_Paused : public CommandableFSM_Default {
 public:
  CommandableFSM_Paused(char const* name, int stateId) : CommandableFSM_Default(name, stateId) {}
  void resume(CommandableContext& context) override;
  void stop(CommandableContext& context) override;
  std::vector<std::string> const& getTransitions() const override;
};

class CommandableFSM_Shutdown : public CommandableFSM_Default {
 public:
  CommandableFSM_Shutdown(char const* name, int stateId) : CommandableFSM_Default(name, stateId) {}
};

// The context of one Commandable's machine.
class CommandableContext : public statemap::FSMContext {
 public:
  // Starts in CommandableFSM::Booted.
  explicit CommandableContext(Commandable& owner);
  // Starts in `state`, which must outlive the context.
  CommandableContext(Commandable& owner, statemap::State& state);
  ~CommandableContext() override;

  // Runs the entry action of the current state with this context. Throws as
  // getState() does.
  void enterStartState() override;

  // The application whose machine this is.
  Commandable& getOwner() const { return _owner; }

  // The current state. Throws statemap::StateUndefinedException when none is
  // set (inside a transition), std::bad_cast when the current state is not a
  // CommandableState.
  CommandableState& getState() const;

  // The transitions: each forwards to the current state, with the transition's
  // name recorded while it runs. Exceptions of the owner's actions pass through.
  void init(fhicl::ParameterSet const& pset);
  void soft_init(fhicl::ParameterSet const& pset);
  void reinit(fhicl::ParameterSet const& pset);
  void start(art::RunID id);
  void pause();
  void resume();
  void stop();
  void shutdown();

 private:
  template <class Fire>
  void transition(char const* name, Fire fire);

  Commandable& _owner;
};

}  // namespace tarn

#endif
