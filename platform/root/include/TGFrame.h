// TGMainFrame: a top-level window. DontCallClose() makes it ignore close
// requests from the window manager (the live display offers no close control
// for canvases, so every canvas already ignores them; the flag is kept).
#ifndef ROOT_TGFrame
#define ROOT_TGFrame

#include "Rtypes.h"

class TGMainFrame {
 public:
  virtual ~TGMainFrame() = default;
  // Ignore close requests from the window manager.
  void DontCallClose() { fDontCallClose = true; }
  Bool_t IsDontCallClose() const { return fDontCallClose; }

 private:
  Bool_t fDontCallClose = false;
};

#endif
