// Command sequencing over fake links: the order of every command across the
// tasks, the stop at the first refusal or unreachable process, and queries
// that report failures instead of throwing.
#include "tarndaq/DaqControl/DaqSystem.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarn::DaqCommand;
using tarn::DaqProcess;
using tarn::DaqTask;

// What the fake processes were asked, in order: "<name> <method>".
struct CallLog {
  // A refused call is recorded here too; a call to the unreachable process is not.
  std::vector<std::string> calls;
  // The key includes the argument, as in "eb0 init doc_eb0" or "br0 start 42"; a key without it
  // would match nothing for these two methods.
  std::map<std::string, std::string> refuse;  // "<name> <method>" -> answer
  std::string unreachable;                    // a process name
};

// Stands in for a process: commands go through answer(), which records them and looks up a
// refusal, while the two queries only check that the process can be reached. It holds a reference
// to the CallLog, so the log has to outlive the link.
class FakeLink : public tarn::ProcessLink {
 public:
  FakeLink(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  std::string init(std::string const& document) override { return answer("init " + document); }
  std::string start(int run) override { return answer("start " + std::to_string(run)); }
  std::string command(std::string const& name) override { return answer(name); }
  std::string status() override {
    reach();
    // Differs from the "Running" in metrics(), so that a test can tell which of the two calls a
    // state came from.
    return "Ready";
  }
  std::vector<tarn::Metric> metrics() override {
    reach();
    return {{"state", std::string("Running")}, {"events", std::int64_t{5}}};
  }

 private:
  void reach() {
    if (name_ == log_.unreachable)
      throw cet::exception("Unreachable") << "cannot connect to 127.0.0.1:1: Connection refused";
  }
  std::string answer(std::string const& method) {
    // Comes before the recording, so that an unreachable process leaves no trace in `calls`.
    reach();
    std::string const call = name_ + " " + method;
    log_.calls.push_back(call);
    auto const r = log_.refuse.find(call);
    return r == log_.refuse.end() ? "Success" : r->second;
  }
  std::string name_;
  CallLog& log_;
};

// The tasks are deliberately out of command order and the two board readers are apart, so that
// sending in plain description order would fail the order test.
tarn::SystemDescription mixed() {
  tarn::SystemDescription d;
  auto add = [&](char const* name, DaqTask task) {
    DaqProcess p;
    p.name = name;
    p.task = task;
    p.host = "127.0.0.1";
    // The size before the insertion is the process's index, so eb0 at index 2 gets port 5002 and
    // eb1 at index 5 gets 5005. The expected messages below rely on these numbers.
    p.port = static_cast<std::uint16_t>(5000 + d.processes.size());
    p.document = std::string("doc_") + name;
    d.processes.push_back(p);
  };
  add("c0", DaqTask::commandable);
  add("br0", DaqTask::boardreader);
  add("eb0", DaqTask::eventbuilder);
  add("agg0", DaqTask::aggregator);
  add("br1", DaqTask::boardreader);
  add("eb1", DaqTask::eventbuilder);
  return d;
}

// The factory captures the log by reference, so a test declares its CallLog before the system.
tarn::DaqSystem makeSystem(CallLog& log) {
  return tarn::DaqSystem(
      mixed(), [&log](DaqProcess const& p) { return std::make_unique<FakeLink>(p.name, log); });
}

TEST(DaqSystem, CommandOrder) {
  struct Case {
    DaqCommand command;
    std::vector<std::string> calls;
  };
  std::vector<Case> const cases{
      {DaqCommand::init,
       {"agg0 init doc_agg0", "eb0 init doc_eb0", "eb1 init doc_eb1", "br0 init doc_br0",
        "br1 init doc_br1", "c0 init doc_c0"}},
      {DaqCommand::start,
       {"agg0 start 42", "eb0 start 42", "eb1 start 42", "br0 start 42", "br1 start 42",
        "c0 start 42"}},
      {DaqCommand::resume,
       {"agg0 resume", "eb0 resume", "eb1 resume", "br0 resume", "br1 resume", "c0 resume"}},
      {DaqCommand::pause,
       {"br0 pause", "br1 pause", "eb0 pause", "eb1 pause", "agg0 pause", "c0 pause"}},
      {DaqCommand::stop, {"br0 stop", "br1 stop", "eb0 stop", "eb1 stop", "agg0 stop", "c0 stop"}},
      {DaqCommand::shutdown,
       {"br0 shutdown", "br1 shutdown", "eb0 shutdown", "eb1 shutdown", "agg0 shutdown",
        "c0 shutdown"}},
  };
  for (Case const& c : cases) {
    // A fresh log and system for each command keep the recorded calls of one case out of the next.
    CallLog log;
    tarn::DaqSystem daq = makeSystem(log);
    std::ostringstream out;
    // Passes 42 with every command, yet the expected calls show it for start alone.
    daq.command(c.command, 42, out);
    EXPECT_EQ(log.calls, c.calls) << tarn::commandName(c.command);
    EXPECT_NE(out.str().find(std::string(tarn::commandName(c.command)) +
                             " eb1 (eventbuilder, 127.0.0.1:5005): Success\n"),
              std::string::npos)
        << out.str();
  }
}

TEST(DaqSystem, StopsAtTheFirstRefusal) {
  CallLog log;
  // eb1 is the second event builder, so the refusal comes in the middle of a task group: three
  // processes have accepted and two are still to be asked.
  log.refuse["eb1 stop"] = "The \"stop\" command is not legal in the \"Ready\" state.";
  tarn::DaqSystem daq = makeSystem(log);
  std::ostringstream out;
  try {
    daq.command(DaqCommand::stop, 0, out);
    FAIL() << "no exception";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "CommandRefused");
    EXPECT_EQ(e.explain_self(),
              "stop: process eb1 (eventbuilder, 127.0.0.1:5005) refused: The \"stop\" command is "
              "not legal in the \"Ready\" state.");
  }
  // The refused call is the last one recorded; agg0 and c0 come later in a stop and are never
  // asked.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"br0 stop", "br1 stop", "eb0 stop", "eb1 stop"}));
}

TEST(DaqSystem, StopsAtAnUnreachableProcess) {
  CallLog log;
  // eb0 is second in the order of init, right after agg0.
  log.unreachable = "eb0";
  tarn::DaqSystem daq = makeSystem(log);
  std::ostringstream out;
  try {
    daq.command(DaqCommand::init, 0, out);
    FAIL() << "no exception";
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "Unreachable");
    // The text from the link must survive behind the added command and process description.
    EXPECT_NE(e.explain_self().find("init: process eb0 (eventbuilder, 127.0.0.1:5002): cannot "
                                    "connect to 127.0.0.1:1"),
              std::string::npos)
        << e.explain_self();
  }
  // eb0 is missing here, unlike a refusing process, because the fake link throws before it
  // records.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"agg0 init doc_agg0"}));
}

TEST(DaqSystem, QueriesReportFailures) {
  CallLog log;
  log.unreachable = "br1";
  tarn::DaqSystem daq = makeSystem(log);
  for (auto const& readings : {daq.states(), daq.metrics()}) {
    ASSERT_EQ(readings.size(), 6u);
    for (std::size_t i = 0; i < readings.size(); ++i) {
      // Index 4 is br1 in description order. The readings on both sides of it must be intact,
      // which shows that one failure does not end the query.
      EXPECT_EQ(readings[i].error.has_value(), i == 4) << i;
      EXPECT_EQ(readings[i].state.empty(), i == 4) << i;
    }
    EXPECT_NE(readings[4].error->find("Unreachable"), std::string::npos);
  }
  // c0 reads "Running" from its metrics, where status() would have given "Ready".
  EXPECT_EQ(daq.metrics()[0].state, "Running");
}

TEST(DaqSystem, PrintableCutsAndMasks) {
  // The escape byte and the newline each become '?', while the printable rest of the escape
  // sequence, "[2J", stays.
  EXPECT_EQ(tarn::printable("a\x1b[2Jb\nc"), "a?[2Jb?c");
  // The limit counts the bytes kept, not the result: 4 bytes and the three dots make 7.
  EXPECT_EQ(tarn::printable(std::string(10, 'x'), 4), "xxxx...");
}

}  // namespace
