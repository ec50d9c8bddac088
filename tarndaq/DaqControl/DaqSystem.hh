// DaqSystem: commands the processes of a SystemDescription in the order the
// data flow needs. A run starts at the end of the chain (aggregators, then
// event builders, then board readers) so that every process is ready for
// data before its sources send any, and stops at the start (board readers
// first) so that each process drains what is already on its way:
//
//   init, start, resume   aggregators, event builders, board readers
//   stop, pause, shutdown board readers, event builders, aggregators
//
// Bare "commandable" processes come after the others in every command.
// Within a task, processes keep the order of the description.
#ifndef tarndaq_DaqControl_DaqSystem_hh
#define tarndaq_DaqControl_DaqSystem_hh

#include "tarndaq/DaqControl/RpcClient.hh"
#include "tarndaq/DaqControl/SystemDescription.hh"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

enum class DaqCommand { init, start, pause, resume, stop, shutdown };

// "init", "start", ...
char const* commandName(DaqCommand c);

// The indices into `system.processes` in the order `c` goes through them.
std::vector<std::size_t> commandOrder(SystemDescription const& system, DaqCommand c);

// What one process answered to a query, or why it could not answer.
struct ProcessReading {
  std::string state;                 // the status; empty when it failed
  std::vector<Metric> metrics;       // daq.metrics; empty when it failed
  std::optional<std::string> error;  // set when the call failed
};

class DaqSystem {
 public:
  using LinkFactory = std::function<std::unique_ptr<ProcessLink>(DaqProcess const&)>;

  // One link per process, made by `factory` now.
  DaqSystem(SystemDescription system, LinkFactory const& factory);

  SystemDescription const& description() const { return system_; }

  // Sends `c` (with `run` for start) to every process in commandOrder,
  // writing one line per process to `log` ("init eb0 (eventbuilder,
  // 127.0.0.1:5300): Success"). Stops at the first process that refuses
  // (cet::exception "CommandRefused") or cannot be called ("Unreachable",
  // "RunControlCall"); each message names the process, its task and
  // host:port, and the answer or the reason.
  void command(DaqCommand c, int run, std::ostream& log);

  // The status of every process, in description order; failures are
  // reported in the readings, never thrown.
  std::vector<ProcessReading> states();
  // The metrics of every process (their "state" member as the state).
  std::vector<ProcessReading> metrics();

 private:
  std::string answerOf(DaqCommand c, int run, std::size_t i);

  SystemDescription system_;
  std::vector<std::unique_ptr<ProcessLink>> links_;
};

// "eb0 (eventbuilder, 127.0.0.1:5300)".
std::string describe(DaqProcess const& p);

// `text` with control characters replaced by '?' and cut to `max` bytes
// (with "..." added), for printing what a process sent.
std::string printable(std::string const& text, std::size_t max = 2000);

}  // namespace tarn

#endif
