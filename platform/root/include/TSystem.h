// TSystem: the process's system services; gSystem is always set.
// ProcessEvents() takes the pending requests of the live display (the display
// serves its page from its own threads, so the page stays responsive between
// calls); it returns true when the user has asked to quit and the request has
// not yet been taken by an event loop.
#ifndef ROOT_TSystem
#define ROOT_TSystem

#include "TNamed.h"

#include <atomic>

class TSystem : public TNamed {
 public:
  TSystem();
  const char* ClassName() const override { return "TSystem"; }
  // True when a Quit request is pending (see above).
  virtual Bool_t ProcessEvents();
  // Runs the event loop: processes events until ExitLoop() or a Quit request
  // (which it takes).
  virtual void Run();
  // Ends the running event loop; may be called from any thread (a watcher
  // that ends the loop on an interrupt).
  virtual void ExitLoop();
  Bool_t InControl() const { return fInControl; }
  // Sleeps for the given milliseconds.
  virtual void Sleep(UInt_t milliSec);
  // The environment variable's value, or null.
  virtual const char* Getenv(const char* name);

 private:
  Bool_t fInControl = false;
  std::atomic<bool> fDone{false};
};

extern TSystem* gSystem;

#endif
