// TCanvas: a top-level pad with a size, listed in gROOT->GetListOfCanvases()
// from construction to deletion. Construction makes it the current pad.
// Update() publishes the canvas (pads changed since the last Update) to the
// live display when the display is on; without a display it only clears the
// modified marks; Refresh() republishes the whole canvas. Canvases with
// equal names may coexist (each has its own id on the display).
#ifndef ROOT_TCanvas
#define ROOT_TCanvas

#include <memory>

#include "TPad.h"

class TCanvasImp;
class TRootCanvas;

class TCanvas : public TPad {
 public:
  // Default canvas "c1" (700 × 500).
  TCanvas();
  // form 1: 700 × 500; forms 2 to 5: 500 × 500 (other forms as 1).
  TCanvas(const char* name, const char* title = "", Int_t form = 1);
  TCanvas(const char* name, const char* title, Int_t ww, Int_t wh);
  TCanvas(const char* name, const char* title, Int_t wtopx, Int_t wtopy, Int_t ww, Int_t wh);
  ~TCanvas() override;

  const char* ClassName() const override { return "TCanvas"; }
  void Update() override;
  // Rebuilds the JSON of every pad of the canvas, modified or not, so that
  // what changed since the last Update without a Modified (a histogram
  // filled further) shows as it is now, and publishes the canvas to the live
  // display. Without a display it only clears the modified marks. Returns
  // whether the canvas was published. Throws nothing.
  Bool_t Refresh();
  // The canvas window, or null when the live display is off.
  TCanvasImp* GetCanvasImp() const;
  Int_t GetWw() const { return fCw; }
  Int_t GetWh() const { return fCh; }
  // The canvas's id on the live display (unique in the process).
  Int_t GetCanvasID() const { return fCanvasID; }
  void SetWindowSize(UInt_t ww, UInt_t wh);

  // Builds the canvas's JSON (refreshing modified pads) and returns it.
  const std::string& SnapshotJSON();

 protected:
  void StreamTail(tarn::rootlayer::JsonWriter& out) const override;

 private:
  void Constructor(const char* name, const char* title, Int_t ww, Int_t wh);

  Int_t fCanvasID = 0;
  Int_t fCw = 696;
  Int_t fCh = 472;
  Int_t fWindowTopX = 10;
  Int_t fWindowTopY = 10;
  std::unique_ptr<TRootCanvas> fCanvasImp;
};

#endif
