// SystemDescription: the DAQ as daqctl sees it, read from one FHiCL
// document:
//
//   daq: {
//     processes: [
//       { name: "br0" task: boardreader host: "127.0.0.1" port: 5200 document: { ... } },
//       ...
//     ]
//   }
//
// Each process has a unique name, a task (boardreader, eventbuilder,
// aggregator, or commandable for a process that only answers run control),
// the host and port of its command server, and the table sent to it as its
// "daq.init" document.
#ifndef tarndaq_DaqControl_SystemDescription_hh
#define tarndaq_DaqControl_SystemDescription_hh

#include "fhiclcpp/ParameterSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

enum class DaqTask { boardreader, eventbuilder, aggregator, commandable };

// "boardreader", "eventbuilder", "aggregator", "commandable".
char const* taskName(DaqTask task);

struct DaqProcess {
  std::string name;
  DaqTask task = DaqTask::commandable;
  std::string host;  // a host name or numeric address, IPv6 without brackets
  std::uint16_t port = 0;
  std::string document;  // the init document as FHiCL text

  // "host:port", IPv6 addresses in brackets.
  std::string endpoint() const;
};

struct SystemDescription {
  std::vector<DaqProcess> processes;  // in the order of the description
};

// The description held by `pset` (the whole document, with its "daq" table).
// Throws cet::exception "SystemDescription" naming the key (for example
// "daq.processes[2].port") when a key is missing, has the wrong type or a
// value out of range: a name that is empty, longer than 64 characters or
// taken by another process, an unknown task, a host that is empty, longer than
// 253 characters or holds characters other than letters, digits, '.', '-',
// '_' and ':', a port outside 1 to 65535, a document that is not a table;
// also when there are no processes or more than 1000.
SystemDescription readSystemDescription(fhicl::ParameterSet const& pset);

// The description in the file `filename`, found as art finds job files
// (FHICL_FILE_PATH, #include lines searched there too). Throws
// cet::exception "SystemDescription" naming the file for a file that cannot
// be read or parsed, and as readSystemDescription for a bad description.
SystemDescription loadSystemDescription(std::string const& filename);

}  // namespace tarn

#endif
