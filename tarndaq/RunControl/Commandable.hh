// Commandable: the run-control application base of the DAQ. It carries the
// command state machine (CommandableContext: Booted, Ready, Running, Paused,
// and Shutdown after shutdown) and turns each run-control command into a
// transition. A command that is not legal in the current state, or whose
// action fails, is refused: the state does not change and failure() says why.
//
// Applications derive from it and override the do_* actions. Callers must
// serialise all calls (the command server holds a mutex for that); the object
// takes no lock of its own.
#ifndef tarndaq_RunControl_Commandable_hh
#define tarndaq_RunControl_Commandable_hh

#include "art/Persistency/Provenance/RunID.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/RunControl/CommandableContext.hh"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarn {

// One named figure of an application, as "daq.metrics" reports it: a count
// (int64), a measurement (double) or a word (string).
struct Metric {
  std::string name;
  std::variant<std::int64_t, double, std::string> value;
};

class Commandable {
 public:
  Commandable();
  Commandable(Commandable const&) = delete;
  Commandable& operator=(Commandable const&) = delete;
  // Destroys the failure text, then the state machine.
  virtual ~Commandable();

  // The run-control commands. Each returns true when it was carried out;
  // otherwise the state is unchanged and failure() names the command, the
  // state and the reason. None of them throws for a refused or failed command.
  bool initialize(fhicl::ParameterSet const& pset);       // "init": Booted/Ready -> Ready
  bool soft_initialize(fhicl::ParameterSet const& pset);  // "soft_init": Ready -> Ready
  bool reinitialize(fhicl::ParameterSet const& pset);     // "reinit": Ready -> Ready
  bool start(art::RunID id);                              // "start": Ready -> Running
  bool pause();                                           // "pause": Running -> Paused
  bool resume();                                          // "resume": Paused -> Running
  bool stop();                                            // "stop": Running/Paused -> Ready
  bool shutdown();                                        // "shutdown": Booted/Ready -> Shutdown

  // Why the latest command was refused; empty after a command that succeeded.
  std::string const& failure() const { return failure_; }

  // The current state's name: "Booted", "Ready", "Running", "Paused" or
  // "Shutdown".
  std::string status() const;

  // The commands legal in the current state, in a fixed order.
  std::vector<std::string> legal_commands() const;

  // A one-line description of the application for operators: its state and
  // run number; derived classes add what identifies them.
  virtual std::string report() const;

  // The application's figures, for monitoring: the base gives "state" (the
  // status() string) and "run" (the run number of the latest start, 0 before
  // one); derived classes call it and append their own (names unique, e.g.
  // "events", "bytes_in", "bytes_out", "buffer_used", "buffer_capacity",
  // "incomplete", "duplicates"). Called under the same serialisation as the
  // commands (the command server's mutex). Throws nothing in the base; an
  // override that throws is answered with an XML-RPC fault.
  virtual std::vector<Metric> metrics() const;

  // The configuration of the latest successful init/soft_init/reinit (empty
  // before one).
  fhicl::ParameterSet const& configuration() const { return configuration_; }
  // The run of the latest successful start, if any.
  std::optional<art::RunID> const& run() const { return run_; }

  // ---- Actions of the state machine ----
  // Called by the states of CommandableContext only, inside a command. A do_*
  // action returns true to let the transition happen; returning false (after
  // setFailure, ideally) or throwing refuses the command. Overrides should call
  // the base version on success so that configuration() and run() stay right.
  virtual bool do_initialize(fhicl::ParameterSet const& pset);
  virtual bool do_soft_initialize(fhicl::ParameterSet const& pset);
  virtual bool do_reinitialize(fhicl::ParameterSet const& pset);
  virtual bool do_start(art::RunID id);
  virtual bool do_pause();
  virtual bool do_resume();
  virtual bool do_stop();
  virtual bool do_shutdown();
  // The Default transition: the command is not legal in the current state.
  void badTransition();
  // A guarded transition's action returned false.
  void commandFailed();

 protected:
  // Records why the command under way failed.
  void setFailure(std::string text) { failure_ = std::move(text); }

  // The context, for derived classes that inspect it.
  CommandableContext const& fsm() const { return fsm_; }

 private:
  template <class Fire>
  bool command(char const* name, Fire fire);

  fhicl::ParameterSet configuration_;
  std::optional<art::RunID> run_;
  CommandableContext fsm_;
  std::string failure_;
};

}  // namespace tarn

#endif
