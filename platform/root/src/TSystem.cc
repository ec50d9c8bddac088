/*
 * Wraps sleeping, environment access and an event loop that polls the display until it is told to
 * stop.
 */
#include "TSystem.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Display.hh"

namespace {

// How often the event loop looks for requests of the display.
constexpr unsigned kLoopPeriodMs = 20;

TSystem theSystem;

}  // namespace

TSystem* gSystem = &theSystem;

TSystem::TSystem() : TNamed("Unix", "Unix System") {}

Bool_t TSystem::ProcessEvents() {
  return tarn::rootlayer::Display::instance().quitRequested();
}

void TSystem::Run() {
  auto& display = tarn::rootlayer::Display::instance();
  fInControl = true;
  fDone = false;
  // ExitLoop just sets fDone, so the loop ends at the next check, after a sleep of about 20 ms.
  while (!fDone && display.active()) {
    if (display.takeQuitRequest()) break;
    Sleep(kLoopPeriodMs);
  }
  fInControl = false;
}

void TSystem::ExitLoop() {
  fDone = true;
}

void TSystem::Sleep(UInt_t milliSec) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliSec));
}

const char* TSystem::Getenv(const char* name) {
  return name ? std::getenv(name) : nullptr;
}
