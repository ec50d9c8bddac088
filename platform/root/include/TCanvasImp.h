// TCanvasImp: the window of a canvas. A canvas has one only while the live
// display is on (TCanvas::GetCanvasImp() is null in batch mode).
#ifndef ROOT_TCanvasImp
#define ROOT_TCanvasImp

#include "Rtypes.h"

class TCanvas;

class TCanvasImp {
 public:
  explicit TCanvasImp(TCanvas* canvas) : fCanvas(canvas) {}
  virtual ~TCanvasImp() = default;
  TCanvas* Canvas() const { return fCanvas; }

 private:
  TCanvas* fCanvas;
};

#endif
