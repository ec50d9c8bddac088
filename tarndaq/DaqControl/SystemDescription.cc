/*
 * Turns a FHiCL table into a checked list of processes, stopping at the first bad value with its
 * key in the message. loadSystemDescription parses a file and hands the table to
 * readSystemDescription, which runs readChecked; that walks the sequence, has readProcess check
 * each entry by itself, and compares names across entries. Failures found here are thrown by bad,
 * while a fhicl::exception from the library is rethrown under the same category, so callers can
 * handle both alike.
 */
#include "tarndaq/DaqControl/SystemDescription.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/exception.h"

#include <algorithm>
#include <set>

namespace tarn {

namespace {

char const* const category = "SystemDescription";
constexpr std::size_t kMaxProcesses = 1000;
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxHostLength = 253;

// One table serves both directions, word to task in readTask and task to word in taskName. A new
// task needs a row here, and its word added to the message in readTask, which spells the words
// out.
struct TaskWord {
  char const* word;
  DaqTask task;
};
constexpr TaskWord kTasks[] = {{"boardreader", DaqTask::boardreader},
                               {"eventbuilder", DaqTask::eventbuilder},
                               {"aggregator", DaqTask::aggregator},
                               {"commandable", DaqTask::commandable}};

// Being [[noreturn]], it lets readTask end with a call to it and no return value.
[[noreturn]] void bad(std::string const& key, std::string const& what) {
  throw cet::exception(category) << key << ": " << what;
}

DaqTask readTask(std::string const& word, std::string const& key) {
  for (TaskWord const& t : kTasks)
    if (word == t.word) return t.task;
  bad(key,
      "unknown task \"" + word + "\" (one of boardreader, eventbuilder, aggregator, commandable)");
}

// An empty host passes this test, as all_of is true for an empty range, so readProcess checks for
// that separately. The colon is let through for IPv6 addresses; spaces, line breaks and brackets
// are not.
bool hostCharactersAllowed(std::string const& host) {
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
  });
}

DaqProcess readProcess(fhicl::ParameterSet const& p, std::string const& key) {
  DaqProcess out;
  out.name = p.get<std::string>("name");
  if (out.name.empty() || out.name.size() > kMaxNameLength)
    bad(key + ".name", "a name of 1 to 64 characters is needed");
  out.task = readTask(p.get<std::string>("task"), key + ".task");
  out.host = p.get<std::string>("host");
  if (out.host.empty() || out.host.size() > kMaxHostLength || !hostCharactersAllowed(out.host))
    bad(key + ".host",
        "\"" + out.host.substr(0, kMaxHostLength) + "\" is not a host name or numeric address");
  // The port is read as an int and narrowed after the range check. Cast first, 65536 would become
  // 0 and 65537 would pass as port 1.
  int const port = p.get<int>("port");
  if (port < 1 || port > 65535)
    bad(key + ".port", std::to_string(port) + " is not a port number (1 to 65535)");
  out.port = static_cast<std::uint16_t>(port);
  out.document = p.get<fhicl::ParameterSet>("document").to_string();
  return out;
}

SystemDescription readChecked(fhicl::ParameterSet const& pset) {
  auto const items = pset.get<std::vector<fhicl::ParameterSet>>("daq.processes");
  if (items.empty()) bad("daq.processes", "no processes are described");
  if (items.size() > kMaxProcesses)
    bad("daq.processes", std::to_string(items.size()) + " processes, more than 1000");
  SystemDescription out;
  std::set<std::string> names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string const key = "daq.processes[" + std::to_string(i) + "]";
    DaqProcess process = readProcess(items[i], key);
    // insert gives false for a name already in the set. It copies the name, and has to run before
    // the process is moved into the list below.
    if (!names.insert(process.name).second)
      bad(key + ".name", "the name \"" + process.name + "\" is taken by another process");
    out.processes.push_back(std::move(process));
  }
  return out;
}

}  // namespace

// A value without a row in kTasks gives "unknown" instead of an error.
char const* taskName(DaqTask task) {
  for (TaskWord const& t : kTasks)
    if (task == t.task) return t.word;
  return "unknown";
}

std::string DaqProcess::endpoint() const {
  bool const ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

SystemDescription readSystemDescription(fhicl::ParameterSet const& pset) {
  try {
    // What bad throws is a plain cet::exception, which the handler below does not match, so it
    // leaves here unchanged.
    return readChecked(pset);
  } catch (fhicl::exception const& e) {
    // The configuration layer names the full key already.
    throw cet::exception(category) << e.explain_self();
  }
}

SystemDescription loadSystemDescription(std::string const& filename) {
  fhicl::ParameterSet pset;
  try {
    pset = fhicl::ParameterSet::makeFromFile(filename);
  } catch (fhicl::exception const& e) {
    throw cet::exception(category) << "cannot read " << filename << ": " << e.explain_self();
  }
  // Called outside the try block, so that an error in the description is not reported as a file
  // that cannot be read.
  return readSystemDescription(pset);
}

}  // namespace tarn
