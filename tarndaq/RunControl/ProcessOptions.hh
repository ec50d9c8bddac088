// The command line of the DAQ processes: "port,p" (an unsigned 16-bit port
// number, "Port number") and "help,h" ("produce help message"), nothing else.
#ifndef tarndaq_RunControl_ProcessOptions_hh
#define tarndaq_RunControl_ProcessOptions_hh

#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

struct ProcessOptions {
  bool help = false;
  std::optional<std::uint16_t> port;
  // The option list under its caption "<argv[0]> -p port_number
  // <other-options>", as --help prints it.
  std::string usage;
};

// Parses argv[1..argc-1]. Throws boost::program_options::error on an unknown
// option, a missing or repeated value, a port that is not a decimal number
// from 0 to 65535, or any positional argument.
ProcessOptions parseProcessOptions(int argc, char* argv[]);

}  // namespace tarn

#endif
