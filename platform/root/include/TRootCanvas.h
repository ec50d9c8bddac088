// TRootCanvas: the window of a canvas on the live display: a main frame (see
// TGFrame.h, DontCallClose) and the canvas implementation.
#ifndef ROOT_TRootCanvas
#define ROOT_TRootCanvas

#include "TCanvasImp.h"
#include "TGFrame.h"

class TRootCanvas : public TGMainFrame, public TCanvasImp {
 public:
  explicit TRootCanvas(TCanvas* canvas) : TCanvasImp(canvas) {}
};

#endif
