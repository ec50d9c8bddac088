/*
 * Sets up a canvas, registers it in ROOT's list of canvases and sends its JSON form to the shared
 * Display under a number of its own. All constructors go through Constructor, which makes the
 * canvas current and publishes it at once if a display is active. Later, Update publishes only
 * when the JSON was rebuilt, and Refresh does so regardless. In batch mode both just clear the
 * modified marks.
 */
#include "TCanvas.h"

#include <atomic>

#include "Display.hh"
#include "JsonWriter.hh"
#include "TList.h"
#include "TROOT.h"
#include "TRootCanvas.h"

using tarn::rootlayer::Display;
using tarn::rootlayer::JsonWriter;

namespace {

std::atomic<Int_t> nextCanvasId{1};

}  // namespace

TCanvas::TCanvas() {
  Constructor("c1", "c1", 700, 500);
}

TCanvas::TCanvas(const char* name, const char* title, Int_t form) {
  // Forms 2 to 5 are square and the others 700 wide. Form 3, for example, is 500 by 500 with its
  // corner at 30, 30; a form outside 1 to 5 is placed at 10, 10.
  const bool square = form >= 2 && form <= 5;
  Constructor(name, title, square ? 500 : 700, 500);
  fWindowTopX = fWindowTopY = (form >= 1 && form <= 5) ? 10 * form : 10;
}

TCanvas::TCanvas(const char* name, const char* title, Int_t ww, Int_t wh) {
  Constructor(name, title, ww, wh);
}

TCanvas::TCanvas(const char* name, const char* title, Int_t wtopx, Int_t wtopy, Int_t ww,
                 Int_t wh) {
  Constructor(name, title, ww, wh);
  fWindowTopX = wtopx;
  fWindowTopY = wtopy;
}

void TCanvas::Constructor(const char* name, const char* title, Int_t ww, Int_t wh) {
  fName = name ? name : "";
  fTitle = title ? title : "";
  SetWindowSize(ww, wh);
  fCanvas = this;
  // The number identifies the canvas to the display, so two canvases of the same name stay apart;
  // the atomic counter gives no number twice.
  fCanvasID = nextCanvasId++;
  fCanvasImp = std::make_unique<TRootCanvas>(this);
  static_cast<TList*>(gROOT->GetListOfCanvases())->Add(this);
  cd();
  Display& display = Display::instance();
  if (display.active()) display.publish(fCanvasID, fName, fTitle, fCw, fCh, SnapshotJSON());
}

TCanvas::~TCanvas() {
  static_cast<TList*>(gROOT->GetListOfCanvases())->RecursiveRemove(this);
  Display::instance().remove(fCanvasID);
}

void TCanvas::SetWindowSize(UInt_t ww, UInt_t wh) {
  // The drawing area inside the window frame, as ROOT computes it.
  const Int_t minSize = 20;
  // A width of 700 gives 696, and anything under 24 gives 20. The lower limit also keeps fCw from
  // being zero where StreamTail divides by it.
  fCw = static_cast<Int_t>(ww) - 4 < minSize ? minSize : static_cast<Int_t>(ww) - 4;
  fCh = static_cast<Int_t>(wh) - 28 < minSize ? minSize : static_cast<Int_t>(wh) - 28;
  Modified();
}

void TCanvas::Update() {
  Display& display = Display::instance();
  if (!display.active()) {
    ForgetModified();
    return;
  }
  if (RefreshJSON()) display.publish(fCanvasID, fName, fTitle, fCw, fCh, CachedJSON());
}

Bool_t TCanvas::Refresh() {
  // Contents can change without a call to Modified, so everything below the canvas is marked first
  // and the JSON is built afresh.
  MarkModifiedBelow();
  Display& display = Display::instance();
  if (!display.active()) {
    ForgetModified();
    return kFALSE;
  }
  RefreshJSON();
  display.publish(fCanvasID, fName, fTitle, fCw, fCh, CachedJSON());
  return kTRUE;
}

TCanvasImp* TCanvas::GetCanvasImp() const {
  return Display::instance().active() ? fCanvasImp.get() : nullptr;
}

// The result refers to the cached text, not to a copy, so it can change with the next rebuild.
const std::string& TCanvas::SnapshotJSON() {
  RefreshJSON();
  return CachedJSON();
}

void TCanvas::StreamTail(JsonWriter& out) const {
  out.field("fDISPLAY", "$DISPLAY");
  out.field("fDoubleBuffer", 0);
  out.field("fRetained", true);
  out.field("fXsizeUser", 0);
  out.field("fYsizeUser", 0);
  out.field("fXsizeReal", 20);
  // The height follows from the width of 20 by the aspect ratio: 20 * 472 / 696 is about 13.56 for
  // the default window.
  out.field("fYsizeReal", 20.0 * fCh / fCw);
  out.field("fWindowTopX", fWindowTopX);
  out.field("fWindowTopY", fWindowTopY);
  // Adds back what SetWindowSize took off, so 700 by 500 is reported again.
  out.field("fWindowWidth", fCw + 4);
  out.field("fWindowHeight", fCh + 28);
  out.field("fCw", fCw);
  out.field("fCh", fCh);
  out.key("fCatt");
  out.beginTyped("TAttCanvas");
  out.field("fXBetween", 2);
  out.field("fYBetween", 2);
  out.field("fTitleFromTop", 1.2);
  out.field("fXdate", 0.2);
  out.field("fYdate", 0.3);
  out.field("fAdate", 1);
  out.endObject();
  out.field("kMoveOpaque", true);
  out.field("kResizeOpaque", true);
  out.field("fHighLightColor", 2);
  out.field("fBatch", true);
  out.field("kShowEventStatus", false);
  out.field("kAutoExec", true);
  out.field("kMenuBar", true);
}
