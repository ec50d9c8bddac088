// The command line of daqctl:
//
//   daqctl -c system.fcl init | start RUN | pause | resume | stop | shutdown
//                        | status | metrics [-i SECONDS]
//                        | run -r RUN -t SECONDS [-i SECONDS] [--shutdown]
#ifndef tarndaq_DaqControl_DaqctlOptions_hh
#define tarndaq_DaqControl_DaqctlOptions_hh

#include <string>

namespace tarn {

struct DaqctlOptions {
  bool help = false;
  std::string usage;      // the option list, as --help prints it
  std::string config;     // the system description file
  std::string command;    // init, start, pause, resume, stop, shutdown, status, metrics, run
  int run = 0;            // start, run: the run number (0 to 2^31 - 1)
  double seconds = 0;     // run: how long the run lasts
  double interval = 1;    // metrics, run: seconds between samples (0.05 to 3600)
  bool shutdown = false;  // run: shut the processes down after the run
};

// Parses argv[1..argc-1]. After --help only `help` and `usage` are set.
// Throws cet::exception "DaqctlOptions" naming the problem: an unknown
// option or command, a missing -c, a missing, extra or bad run number
// (start takes RUN, run takes -r RUN), a missing or bad -t for run (more
// than 0, at most 10^6 seconds), an interval out of range.
DaqctlOptions parseDaqctlOptions(int argc, char const* const argv[]);

}  // namespace tarn

#endif
