// configureMessageFacility: sets up logging for one program. Call it first in
// main, before anything logs.
#ifndef tarndaq_RunControl_configureMessageFacility_hh
#define tarndaq_RunControl_configureMessageFacility_hh

namespace tarn {

// Names the program's log lines after `progname` (a non-null C string) until
// the program sets an application name of its own, and sets the lowest level
// shown from the environment variable TARNDAQ_LOG_LEVEL ("debug", "info",
// "warning", "error"; default "info"). An unknown level is reported with a
// warning and the default is kept.
void configureMessageFacility(char const* progname);

}  // namespace tarn

#endif
