/*
 * Fires run-control commands as transitions of the state machine and reports their outcome through
 * one shared string, failure_. A public call such as start() goes through command(), which empties
 * failure_ and fires the transition; the machine then calls back into a do_* action,
 * badTransition() or commandFailed(). Whatever text is left in failure_ afterwards makes the call
 * return false. The base actions only log and keep the latest configuration and run.
 */
#include "tarndaq/RunControl/Commandable.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"

#include <exception>
#include <sstream>

namespace tarn {

namespace {

// "CommandableFSM::Ready" -> "Ready".
std::string shortStateName(char const* full) {
  // Skips both colons of the last "::"; a name without one comes back whole.
  std::string name(full);
  auto const colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Leaves the sentence open, so that callers can end it with ": " and a reason or with a full stop.
std::string refusal(std::string const& command, std::string const& state) {
  return "The \"" + command + "\" command failed in the \"" + state + "\" state";
}

// The debug line of a configuration command. The configuration's text can be
// large, so it is built only when debug lines are shown.
void logConfiguration(char const* verb, fhicl::ParameterSet const& pset) {
  if (!mf::isEnabled(mf::Severity::Debug)) return;
  mf::LogDebug("Commandable") << verb << " with configuration " << pset.to_string();
}

}  // namespace

Commandable::Commandable() : fsm_(*this) {
  // Virtual calls made during construction reach Commandable's own versions, not a derived
  // override.
  fsm_.enterStartState();
}

Commandable::~Commandable() = default;

// Clearing first keeps an earlier refusal from failing this command. An action that records a
// failure must also return false, or the caller is told false although the action let the
// transition happen.
template <class Fire>
bool Commandable::command(char const* name, Fire fire) {
  failure_.clear();
  try {
    fire();
  } catch (std::exception const& e) {
    failure_ = refusal(name, status()) + ": " + e.what();
  }
  return failure_.empty();
}

bool Commandable::initialize(fhicl::ParameterSet const& pset) {
  return command("init", [&] { fsm_.init(pset); });
}
bool Commandable::soft_initialize(fhicl::ParameterSet const& pset) {
  return command("soft_init", [&] { fsm_.soft_init(pset); });
}
bool Commandable::reinitialize(fhicl::ParameterSet const& pset) {
  return command("reinit", [&] { fsm_.reinit(pset); });
}
bool Commandable::start(art::RunID id) {
  return command("start", [&] { fsm_.start(id); });
}
bool Commandable::pause() {
  return command("pause", [&] { fsm_.pause(); });
}
bool Commandable::resume() {
  return command("resume", [&] { fsm_.resume(); });
}
bool Commandable::stop() {
  return command("stop", [&] { fsm_.stop(); });
}
bool Commandable::shutdown() {
  return command("shutdown", [&] { fsm_.shutdown(); });
}

std::string Commandable::status() const {
  if (fsm_.isInTransition()) return "InTransition";
  return shortStateName(fsm_.getState().getName());
}

std::vector<std::string> Commandable::legal_commands() const {
  // getState() throws when there is no current state, so this case is answered first with an empty
  // list.
  if (fsm_.isInTransition()) return {};
  return fsm_.getState().getTransitions();
}

std::string Commandable::report() const {
  std::ostringstream os;
  os << "Commandable: state " << status();
  // Stopping does not reset run_, so a stopped application still shows its last run.
  if (run_) os << ", run " << run_->run();
  return os.str();
}

std::vector<Metric> Commandable::metrics() const {
  // The int64 type selects the count alternative of Metric's variant.
  std::int64_t const run = run_ ? static_cast<std::int64_t>(run_->run()) : 0;
  return {Metric{"state", status()}, Metric{"run", run}};
}

bool Commandable::do_initialize(fhicl::ParameterSet const& pset) {
  configuration_ = pset;
  logConfiguration("initialized", pset);
  return true;
}

bool Commandable::do_soft_initialize(fhicl::ParameterSet const& pset) {
  configuration_ = pset;
  logConfiguration("soft-initialized", pset);
  return true;
}

bool Commandable::do_reinitialize(fhicl::ParameterSet const& pset) {
  configuration_ = pset;
  logConfiguration("reinitialized", pset);
  return true;
}

bool Commandable::do_start(art::RunID id) {
  // Refused before run_ is assigned, so the previous run stays recorded.
  if (!id.isValid()) {
    setFailure("the run number is not set");
    return false;
  }
  run_ = id;
  mf::LogInfo("Commandable") << "started run " << id.run();
  return true;
}

bool Commandable::do_pause() {
  mf::LogInfo("Commandable") << "paused run " << (run_ ? run_->run() : 0);
  return true;
}

bool Commandable::do_resume() {
  mf::LogInfo("Commandable") << "resumed run " << (run_ ? run_->run() : 0);
  return true;
}

bool Commandable::do_stop() {
  mf::LogInfo("Commandable") << "stopped run " << (run_ ? run_->run() : 0);
  return true;
}

bool Commandable::do_shutdown() {
  mf::LogInfo("Commandable") << "shutting down";
  return true;
}

void Commandable::badTransition() {
  failure_ = "The \"" + fsm_.getTransition() + "\" command is not legal in the \"" + status() +
             "\" state.";
}

void Commandable::commandFailed() {
  // Copied first because the next line overwrites failure_. With the reason "disk full" the text
  // ends in ": disk full"; without one it ends in a full stop.
  std::string const reason = failure_;
  failure_ = refusal(fsm_.getTransition(), status());
  failure_ += reason.empty() ? std::string(".") : ": " + reason;
}

}  // namespace tarn
