/*
 * Carries out one daqctl command line from parsing to exit code. runDaqctl() parses the options
 * and hands them to dispatch(), which loads the description, builds a DaqSystem over XML-RPC links
 * and picks the action. Failures of a command travel up as exceptions and become exit code 1 in
 * runDaqctl(), while failed queries arrive as readings and are turned into the code by
 * allAnswered(). The flag `interrupted` links the SIGINT handler to the waiting loops of a timed
 * run.
 */
#include "tarndaq/DaqControl/DaqctlCommands.hh"

#include "cetlib/exception.h"
#include "tarndaq/DaqControl/DaqSystem.hh"
#include "tarndaq/DaqControl/DaqctlOptions.hh"
#include "tarndaq/DaqControl/MetricsTable.hh"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <ostream>
#include <thread>

namespace tarn {

namespace {

using Clock = std::chrono::steady_clock;

// A stop may take long while the processes drain; queries answer at once.
constexpr std::chrono::seconds kCommandTimeout{120};
constexpr std::chrono::seconds kQueryTimeout{10};

// Set in the signal handler and polled by sleepUntil() and runOnce(); the handler does nothing
// else, since little is allowed inside one.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
  interrupted = true;
}

std::unique_ptr<ProcessLink> rpcLink(DaqProcess const& p) {
  return std::make_unique<RpcClient>(p.host, p.port, kCommandTimeout, kQueryTimeout);
}

// Waits until `until`, or less after an interrupt.
void sleepUntil(Clock::time_point until) {
  while (!interrupted && Clock::now() < until)
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
}

std::chrono::nanoseconds seconds(double s) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}

MetricsSample sample(DaqSystem& daq) {
  // Braced initializers are evaluated left to right, so the time is taken before the processes are
  // queried.
  return {Clock::now(), daq.metrics()};
}

bool allAnswered(std::vector<ProcessReading> const& readings) {
  for (ProcessReading const& r : readings)
    if (r.error) return false;
  return true;
}

int printStates(DaqSystem& daq, std::ostream& out) {
  std::vector<ProcessReading> const states = daq.states();
  auto const& processes = daq.description().processes;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    DaqProcess const& p = processes[i];
    // states[i] belongs to processes[i], as states() keeps description order. Text from a process
    // or an error passes through printable(), so it cannot break the one line per process.
    out << p.name << " " << taskName(p.task) << " " << p.endpoint() << " "
        << (states[i].error ? "unreachable: " + printable(*states[i].error, 300)
                            : printable(states[i].state, 100))
        << '\n';
  }
  return allAnswered(states) ? 0 : 1;
}

int printMetrics(DaqSystem& daq, double interval, std::ostream& out) {
  MetricsSample const first = sample(daq);
  sleepUntil(first.time + seconds(interval));
  MetricsSample const second = sample(daq);
  out << metricsTable(daq.description(), &first, second);
  // Only the second sample decides the exit code; a process that failed in the first and answered
  // in the second counts as answered.
  return allAnswered(second.readings) ? 0 : 1;
}

// init, start, a table every interval, stop after `seconds`, the summary,
// and shutdown when asked. Ctrl-C ends the run early, with a stop.
int runOnce(DaqSystem& daq, DaqctlOptions const& o, std::ostream& out) {
  daq.command(DaqCommand::init, 0, out);
  daq.command(DaqCommand::start, o.run, out);
  // Cleared before the handler is installed, so that an interrupt arriving right after the
  // installation is not lost.
  interrupted = false;
  auto const previousHandler = std::signal(SIGINT, onInterrupt);
  Clock::time_point const begin = Clock::now();
  Clock::time_point const end = begin + seconds(o.seconds);
  MetricsSample last = sample(daq);
  while (!interrupted && Clock::now() < end) {
    // Wakes at the next sample or at the end, whichever is earlier: with an interval of 1 s and a
    // run of 2.5 s, tables come at about 1, 2 and 2.5 s. After an interrupt the wait returns
    // within about 50 ms, and one more table is printed before the loop ends.
    sleepUntil(std::min(end, last.time + seconds(o.interval)));
    MetricsSample now = sample(daq);
    double const elapsed = std::chrono::duration<double>(now.time - begin).count();
    char progress[96];
    std::snprintf(progress, sizeof progress, "run %d, %.1f s of %g s\n", o.run, elapsed, o.seconds);
    out << progress << metricsTable(daq.description(), &last, now) << std::flush;
    last = std::move(now);
  }
  // Restored before the stop, which may take long, so that another Ctrl-C meanwhile gets the
  // earlier handling.
  std::signal(SIGINT, previousHandler);
  if (interrupted) out << "interrupted: stopping the run\n";
  daq.command(DaqCommand::stop, 0, out);
  // Read after the stop, so that the summary includes what was drained, and before a shutdown.
  std::vector<ProcessReading> const final = daq.metrics();
  out << "run " << o.run << " summary\n" << runSummary(daq.description(), final) << std::flush;
  if (o.shutdown) daq.command(DaqCommand::shutdown, 0, out);
  return allAnswered(final) ? 0 : 1;
}

std::map<std::string, DaqCommand> const kCommands = {
    {"init", DaqCommand::init},   {"start", DaqCommand::start},
    {"pause", DaqCommand::pause}, {"resume", DaqCommand::resume},
    {"stop", DaqCommand::stop},   {"shutdown", DaqCommand::shutdown}};

int dispatch(DaqctlOptions const& o, std::ostream& out) {
  DaqSystem daq(loadSystemDescription(o.config), rpcLink);
  if (o.command == "status") return printStates(daq, out);
  if (o.command == "metrics") return printMetrics(daq, o.interval, out);
  if (o.command == "run") return runOnce(daq, o, out);
  // at() finds a match because the option parser admits no names beyond these six and the three
  // handled above. o.run is 0 except for start.
  daq.command(kCommands.at(o.command), o.run, out);
  return 0;
}

}  // namespace

int runDaqctl(int argc, char const* const argv[], std::ostream& out, std::ostream& err) {
  try {
    DaqctlOptions const o = parseDaqctlOptions(argc, argv);
    if (o.help) {
      out << o.usage;
      return 0;
    }
    return dispatch(o, out);
  } catch (cet::exception const& e) {
    err << "daqctl: " << e.category() << ": " << e.explain_self() << std::endl;
  } catch (std::exception const& e) {
    err << "daqctl: " << e.what() << std::endl;
  }
  return 1;
}

}  // namespace tarn
