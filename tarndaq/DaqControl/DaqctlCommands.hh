// runDaqctl: the daqctl program behind its thin main. It reads the system
// description, makes an XML-RPC link to every process and carries out the
// command (see DaqctlOptions.hh and README.md).
#ifndef tarndaq_DaqControl_DaqctlCommands_hh
#define tarndaq_DaqControl_DaqctlCommands_hh

#include <iosfwd>

namespace tarn {

// Runs daqctl with argv; what it does goes to `out`, errors to `err`.
// Returns the exit code: 0 when every process did as commanded (and, for
// status and metrics, answered), 1 after an option error, a bad description,
// a refusal or an unreachable process. Throws nothing.
int runDaqctl(int argc, char const* const argv[], std::ostream& out, std::ostream& err);

}  // namespace tarn

#endif
