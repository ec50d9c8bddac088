// A request to stop the job early, made by an interrupt (Ctrl-C, SIGINT).
// The program installs the handler once; the handler only sets a flag, which
// the event loop reads between events: the job then ends as if the source
// had no more events (the open run and subrun end, the modules' endJob runs,
// output files commit their open group and close, histogram files are
// written), and the program exits with status 130 (128 + SIGINT), so that a
// caller can tell an interrupted job from a finished one. A second interrupt
// kills the process at once (the default action), for a job that hangs
// inside one event.
#ifndef art_Framework_EventProcessor_StopRequest_h
#define art_Framework_EventProcessor_StopRequest_h

namespace art {

// The exit status of a job stopped by an interrupt.
constexpr int kInterruptedStatus = 130;

// Installs the SIGINT handler (system calls interrupted by it restart).
// Throws cet::exception "SignalHandler" when the handler cannot be installed.
void installStopHandler();

// True once an interrupt has come. Never throws.
bool stopRequested();

// Forgets an interrupt that came (for tests running several jobs in one
// process). Never throws.
void clearStopRequest();

}  // namespace art

#endif
