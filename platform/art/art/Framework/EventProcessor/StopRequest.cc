#include "art/Framework/EventProcessor/StopRequest.h"

#include "cetlib/exception.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace art {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
  interrupted = 1;
}

}  // namespace

void installStopHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the next interrupt takes the default action (ends the
  // process); SA_RESTART: reads and writes in progress carry on.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0)
    throw cet::exception("SignalHandler")
        << "cannot install the SIGINT handler: " << std::strerror(errno);
}

bool stopRequested() {
  return interrupted != 0;
}

void clearStopRequest() {
  interrupted = 0;
}

}  // namespace art
