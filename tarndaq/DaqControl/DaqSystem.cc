/*
 * Sends run control commands to a set of processes one at a time, and collects their states and
 * metrics. commandOrder() turns a command into a list of indices, and command() walks that list,
 * sends through answerOf() and throws at the first failure. states() and metrics() visit the links
 * in description order instead and turn a cet::exception into an entry of the result. An index
 * means the same process in system_.processes, in links_ and in the readings.
 */
#include "tarndaq/DaqControl/DaqSystem.hh"

#include "cetlib/exception.h"

#include <ostream>

namespace tarn {

namespace {

// The task groups in the order of the commands that go down the chain
// (init, start, resume).
constexpr DaqTask kDownstreamFirst[] = {DaqTask::aggregator, DaqTask::eventbuilder,
                                        DaqTask::boardreader, DaqTask::commandable};
// ... and of those that go up it (stop, pause, shutdown).
constexpr DaqTask kUpstreamFirst[] = {DaqTask::boardreader, DaqTask::eventbuilder,
                                      DaqTask::aggregator, DaqTask::commandable};

bool downstreamFirst(DaqCommand c) {
  return c == DaqCommand::init || c == DaqCommand::start || c == DaqCommand::resume;
}

// Gives the first metric of that name that holds a string. One that holds another type is passed
// over, and without a match the result is empty.
std::string metricText(std::vector<Metric> const& metrics, char const* name) {
  for (Metric const& m : metrics)
    if (m.name == name) {
      if (auto const* s = std::get_if<std::string>(&m.value)) return *s;
    }
  return "";
}

}  // namespace

char const* commandName(DaqCommand c) {
  switch (c) {
    case DaqCommand::init:
      return "init";
    case DaqCommand::start:
      return "start";
    case DaqCommand::pause:
      return "pause";
    case DaqCommand::resume:
      return "resume";
    case DaqCommand::stop:
      return "stop";
    case DaqCommand::shutdown:
      return "shutdown";
  }
  return "unknown";
}

std::vector<std::size_t> commandOrder(SystemDescription const& system, DaqCommand c) {
  std::vector<std::size_t> order;
  // Each task takes a full pass over the processes, which keeps description order within the task.
  // For tasks commandable, boardreader, eventbuilder, aggregator at indices 0 to 3, start gives 3,
  // 2, 1, 0 and stop gives 1, 2, 3, 0. Both arrays need the same length, or the conditional would
  // decay to a pointer that the loop cannot range over. A task absent from the arrays would get no
  // command.
  for (DaqTask const task : downstreamFirst(c) ? kDownstreamFirst : kUpstreamFirst)
    for (std::size_t i = 0; i < system.processes.size(); ++i)
      if (system.processes[i].task == task) order.push_back(i);
  return order;
}

std::string describe(DaqProcess const& p) {
  return p.name + " (" + taskName(p.task) + ", " + p.endpoint() + ")";
}

std::string printable(std::string const& text, std::size_t max) {
  std::string out = text.size() > max ? text.substr(0, max) + "..." : text;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
  // masked as control characters.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

DaqSystem::DaqSystem(SystemDescription system, LinkFactory const& factory)
    : system_(std::move(system)) {
  // Reads system_, as the parameter has been moved from by now.
  for (DaqProcess const& p : system_.processes) links_.push_back(factory(p));
}

std::string DaqSystem::answerOf(DaqCommand c, int run, std::size_t i) {
  ProcessLink& link = *links_[i];
  switch (c) {
    case DaqCommand::init:
      return link.init(system_.processes[i].document);
    case DaqCommand::start:
      return link.start(run);
    // The remaining commands go by name alone, so `run` has no effect on them.
    default:
      return link.command(commandName(c));
  }
}

void DaqSystem::command(DaqCommand c, int run, std::ostream& log) {
  for (std::size_t const i : commandOrder(system_, c)) {
    DaqProcess const& p = system_.processes[i];
    std::string answer;
    try {
      answer = answerOf(c, run, i);
    } catch (cet::exception const& e) {
      // Keeps the category of the caught exception, so that a caller can still tell the kinds of
      // failure apart.
      throw cet::exception(e.category())
          << commandName(c) << ": process " << describe(p) << ": " << e.explain_self();
    }
    // Logged before the check, so that a refusal shows in the log as well. Processes earlier in
    // the order have already carried out the command and are not turned back.
    log << commandName(c) << " " << describe(p) << ": " << printable(answer) << std::endl;
    if (answer != "Success")
      throw cet::exception("CommandRefused")
          << commandName(c) << ": process " << describe(p) << " refused: " << printable(answer);
  }
}

std::vector<ProcessReading> DaqSystem::states() {
  std::vector<ProcessReading> out(links_.size());
  for (std::size_t i = 0; i < links_.size(); ++i) {
    try {
      out[i].state = links_[i]->status();
    } catch (cet::exception const& e) {
      out[i].error = e.category() + ": " + e.explain_self();
    }
  }
  return out;
}

std::vector<ProcessReading> DaqSystem::metrics() {
  std::vector<ProcessReading> out(links_.size());
  for (std::size_t i = 0; i < links_.size(); ++i) {
    try {
      out[i].metrics = links_[i]->metrics();
      // A process that answers without a "state" string has an empty state and no error, so
      // `error` is what tells a failure.
      out[i].state = metricText(out[i].metrics, "state");
    } catch (cet::exception const& e) {
      out[i].error = e.category() + ": " + e.explain_self();
    }
  }
  return out;
}

}  // namespace tarn
