/*
 * Maintains a tree of pads, with gPad pointing at the current one. fPrimitives lists what a pad
 * shows, without owning it, while fSubpads owns the pads that Divide makes; such a pad is in both
 * and must leave the first before it dies. Changes set a modified flag, and RefreshJSON later
 * rebuilds the text of flagged pads and of the pads above them, reusing the cached text of the
 * rest.
 */
#include "TPad.h"

#include <string>

#include "JsonWriter.hh"
#include "TCanvas.h"
#include "TList.h"

using tarn::rootlayer::JsonWriter;

TVirtualPad* gPad = nullptr;

TPad::TPad() : fPrimitives(std::make_unique<TList>()) {
  fFillColor = 0;
  fFillStyle = 1001;
}

TPad::TPad(const char* name, const char* title, Double_t xlow, Double_t ylow, Double_t xup,
           Double_t yup, Color_t color, Short_t bordersize, Short_t bordermode)
    : TPad() {
  fName = name ? name : "";
  fTitle = title ? title : "";
  fXlowNDC = xlow;
  fYlowNDC = ylow;
  fWNDC = xup - xlow;
  fHNDC = yup - ylow;
  // Without a mother the absolute position equals the relative one; SetMotherAndCanvas replaces
  // these values once the pad is placed.
  fAbsXlowNDC = xlow;
  fAbsYlowNDC = ylow;
  fAbsWNDC = fWNDC;
  fAbsHNDC = fHNDC;
  if (color >= 0) fFillColor = color;
  if (bordersize >= 0) fBorderSize = bordersize;
  // The cut-off is -2 rather than 0 because -1 is an accepted border mode; for colour and border
  // size a negative value keeps the default.
  if (bordermode > -2) fBorderMode = bordermode;
}

TPad::~TPad() {
  // Runs before the sub-pads are deleted, because Contains climbs from gPad through the mother
  // pointers and needs those pads alive.
  if (gPad != nullptr && Contains(gPad)) gPad = nullptr;
  DeleteSubpads();
}

bool TPad::Contains(const TVirtualPad* pad) const {
  for (const TVirtualPad* p = pad; p != nullptr; p = p->GetMother()) {
    if (p == this) return true;
  }
  return false;
}

// Scales the relative rectangle into the mother's absolute one. With a mother at x 0.5 and width
// 0.5, a pad at 0.1 of width 0.4 gets x 0.55 and width 0.2. The sub-pads follow afterwards, since
// they compute from the values just set here.
void TPad::SetMotherAndCanvas(TPad* mother, TCanvas* canvas) {
  fMother = mother;
  fCanvas = canvas;
  if (mother != nullptr) {
    fAbsXlowNDC = mother->fAbsXlowNDC + fXlowNDC * mother->fAbsWNDC;
    fAbsYlowNDC = mother->fAbsYlowNDC + fYlowNDC * mother->fAbsHNDC;
    fAbsWNDC = fWNDC * mother->fAbsWNDC;
    fAbsHNDC = fHNDC * mother->fAbsHNDC;
  }
  for (auto& sub : fSubpads) sub->SetMotherAndCanvas(this, canvas);
}

void TPad::DeleteSubpads() {
  std::vector<std::unique_ptr<TPad>> subpads;
  // The pads move to a local list and their pointers leave fPrimitives first, so code that walks
  // either list while the destructors run meets no dying pad.
  subpads.swap(fSubpads);
  for (auto& sub : subpads) fPrimitives->RecursiveRemove(sub.get());
  subpads.clear();
}

TVirtualPad* TPad::cd(Int_t subpadnumber) {
  if (subpadnumber == 0) {
    gPad = this;
    return this;
  }
  // Looks among the direct children, not deeper. An unknown number returns null and leaves gPad as
  // it was.
  for (TObject* obj : *fPrimitives) {
    auto* pad = dynamic_cast<TPad*>(obj);
    if (pad != nullptr && pad->GetNumber() == subpadnumber) return pad->cd();
  }
  return nullptr;
}

void TPad::Clear(Option_t*) {
  // Has to be worked out before the deletion: a dying sub-pad that holds gPad sets it to null,
  // after which nothing tells that the current pad was below this one.
  bool currentBelow = gPad != nullptr && gPad != this && Contains(gPad);
  DeleteSubpads();
  fPrimitives->Clear();
  if (currentBelow) gPad = this;
  Modified();
}

void TPad::Divide(Int_t nx, Int_t ny, Float_t xmargin, Float_t ymargin, Int_t color) {
  Clear();
  if (nx <= 0) nx = 1;
  if (ny <= 0) ny = 1;
  const Double_t dx = 1.0 / nx, dy = 1.0 / ny;
  Int_t number = 0;
  for (Int_t iy = 0; iy < ny; ++iy) {
    Double_t y2 = 1 - iy * dy - ymargin;
    // For 5 rows and a margin of 0.01, the top row has y2 = 0.99 and y1 = 0.99 - 0.2 + 0.02 =
    // 0.81.
    Double_t y1 = y2 - dy + 2 * ymargin;
    if (y1 < 0) y1 = 0;
    if (y1 > y2) continue;
    for (Int_t ix = 0; ix < nx; ++ix) {
      Double_t x1 = ix * dx + xmargin;
      Double_t x2 = x1 + dx - 2 * xmargin;
      if (x1 > x2) continue;
      // Counts pads made, not cells visited, so cells skipped for too large a margin leave no gap
      // in the numbers.
      ++number;
      std::string name = fName + "_" + std::to_string(number);
      auto pad = std::make_unique<TPad>(name.c_str(), name.c_str(), x1, y1, x2, y2,
                                        static_cast<Color_t>(color));
      pad->SetNumber(number);
      pad->SetMotherAndCanvas(this, fCanvas);
      fPrimitives->Add(pad.get(), "");
      fSubpads.push_back(std::move(pad));
    }
  }
  Modified();
}

void TPad::Update() {
  if (fCanvas != nullptr) fCanvas->Update();
}

void TPad::SetLogx(Int_t value) {
  fLogx = value;
  Modified();
}

void TPad::SetLogy(Int_t value) {
  fLogy = value;
  Modified();
}

void TPad::SetLogz(Int_t value) {
  fLogz = value;
  Modified();
}

void TPad::SetGridx(Int_t value) {
  fGridx = value;
  Modified();
}

void TPad::SetGridy(Int_t value) {
  fGridy = value;
  Modified();
}

void TPad::SetTickx(Int_t value) {
  fTickx = value;
  Modified();
}

void TPad::SetTicky(Int_t value) {
  fTicky = value;
  Modified();
}

TVirtualPad* TPad::GetPad(Int_t subpadnumber) const {
  if (subpadnumber == 0) return const_cast<TPad*>(this);
  for (TObject* obj : *fPrimitives) {
    auto* pad = dynamic_cast<TPad*>(obj);
    if (pad != nullptr && pad->GetNumber() == subpadnumber) return pad;
  }
  return nullptr;
}

// The pad's own list is searched before any sub-pad, so with duplicate names the object nearest
// this pad wins.
TObject* TPad::FindObject(const char* name) const {
  if (TObject* found = fPrimitives->FindObject(name)) return found;
  for (TObject* obj : *fPrimitives) {
    if (auto* pad = dynamic_cast<TPad*>(obj)) {
      if (TObject* found = pad->FindObject(name)) return found;
    }
  }
  return nullptr;
}

TObject* TPad::FindObject(const TObject* target) const {
  if (TObject* found = fPrimitives->FindObject(target)) return found;
  for (TObject* obj : *fPrimitives) {
    if (auto* pad = dynamic_cast<TPad*>(obj)) {
      if (TObject* found = pad->FindObject(target)) return found;
    }
  }
  return nullptr;
}

void TPad::RecursiveRemove(TObject* obj) {
  // Only a pad that lists the object is marked modified; the walk below still goes on, because one
  // object can be drawn in several pads.
  if (fPrimitives->FindObject(obj) != nullptr) {
    fPrimitives->RecursiveRemove(obj);
    Modified();
  }
  for (TObject* item : *fPrimitives) {
    if (auto* pad = dynamic_cast<TPad*>(item)) pad->RecursiveRemove(obj);
  }
}

void TPad::Add(TObject* obj, Option_t* option) {
  if (obj == nullptr) return;
  fPrimitives->Add(obj, option);
  Modified();
}

void TPad::Draw(Option_t* option) {
  auto* mother = dynamic_cast<TPad*>(gPad);
  // A pad drawn into itself would become its own child, and the recursive walks over fPrimitives
  // would not end.
  if (mother == nullptr || mother == this) return;
  SetMotherAndCanvas(mother, mother->GetCanvas());
  SetBit(kMustCleanup);
  mother->Add(this, option);
}

bool TPad::RefreshJSON() {
  bool changed = fModified || fJsonCache.empty();
  for (TObject* item : *fPrimitives) {
    // The call stands left of the || so that it runs even when changed is already true; otherwise
    // later children would keep stale text and flags.
    if (auto* pad = dynamic_cast<TPad*>(item)) changed = pad->RefreshJSON() || changed;
  }
  if (changed) {
    JsonWriter out;
    out.beginTyped(ClassName());
    // The children were refreshed in the loop above, so their caches are current when StreamPad
    // copies them in.
    StreamPad(out, true);
    out.endObject();
    fJsonCache = out.take();
  }
  fModified = false;
  return changed;
}

void TPad::MarkModifiedBelow() {
  fModified = true;
  for (TObject* item : *fPrimitives) {
    if (auto* pad = dynamic_cast<TPad*>(item)) pad->MarkModifiedBelow();
  }
}

// Empties the caches as well as the flags: the next RefreshJSON then rebuilds this pad and those
// below, although none is marked modified.
void TPad::ForgetModified() {
  fModified = false;
  fJsonCache.clear();
  for (TObject* item : *fPrimitives) {
    if (auto* pad = dynamic_cast<TPad*>(item)) pad->ForgetModified();
  }
}

void TPad::StreamMembers(JsonWriter& out) const {
  StreamPad(out, false);
}

void TPad::StreamPad(JsonWriter& out, bool useCaches) const {
  TObject::StreamMembers(out);
  StreamLine(out);
  StreamFill(out);
  // Pad attributes (margins, frame look) at their usual defaults.
  out.field("fLeftMargin", 0.1);
  out.field("fRightMargin", 0.1);
  out.field("fBottomMargin", 0.1);
  out.field("fTopMargin", 0.1);
  out.field("fXfile", 2);
  out.field("fYfile", 2);
  out.field("fAfile", 1);
  out.field("fXstat", 0.99);
  out.field("fYstat", 0.99);
  out.field("fAstat", 2);
  out.field("fFrameFillColor", 0);
  out.field("fFrameFillStyle", 1001);
  out.field("fFrameLineColor", 1);
  out.field("fFrameLineWidth", 1);
  out.field("fFrameLineStyle", 1);
  out.field("fFrameBorderSize", 1);
  out.field("fFrameBorderMode", 0);
  out.field("fX1", 0.0);
  out.field("fY1", 0.0);
  out.field("fX2", 1.0);
  out.field("fY2", 1.0);
  for (const char* name :
       {"fXtoAbsPixelk", "fXtoPixelk", "fXtoPixel", "fYtoAbsPixelk", "fYtoPixelk", "fYtoPixel",
        "fUtoAbsPixelk", "fUtoPixelk", "fUtoPixel", "fVtoAbsPixelk", "fVtoPixelk", "fVtoPixel",
        "fAbsPixeltoXk", "fPixeltoXk", "fPixeltoX", "fAbsPixeltoYk", "fPixeltoYk", "fPixeltoY"}) {
    out.field(name, 1.0);
  }
  out.field("fXlowNDC", fXlowNDC);
  out.field("fYlowNDC", fYlowNDC);
  out.field("fXUpNDC", fXlowNDC + fWNDC);
  out.field("fYUpNDC", fYlowNDC + fHNDC);
  out.field("fWNDC", fWNDC);
  out.field("fHNDC", fHNDC);
  out.field("fAbsXlowNDC", fAbsXlowNDC);
  out.field("fAbsYlowNDC", fAbsYlowNDC);
  out.field("fAbsWNDC", fAbsWNDC);
  out.field("fAbsHNDC", fAbsHNDC);
  out.field("fUxmin", 0.0);
  out.field("fUymin", 0.0);
  out.field("fUxmax", 1.0);
  out.field("fUymax", 1.0);
  out.field("fTheta", 30.0);
  out.field("fPhi", 30.0);
  out.field("fAspectRatio", 0.0);
  out.field("fNumber", fNumber);
  out.field("fTickx", fTickx);
  out.field("fTicky", fTicky);
  out.field("fLogx", fLogx);
  out.field("fLogy", fLogy);
  out.field("fLogz", fLogz);
  out.field("fPadPaint", 0);
  out.field("fCrosshair", 0);
  out.field("fCrosshairPos", 0);
  out.field("fBorderSize", int(fBorderSize));
  out.field("fBorderMode", int(fBorderMode));
  // A constant, so the pad's real flag does not show in the text.
  out.field("fModified", false);
  out.field("fGridx", fGridx != 0);
  out.field("fGridy", fGridy != 0);
  out.field("fAbsCoord", false);
  out.field("fEditable", true);
  out.field("fFixedAspectRatio", false);
  out.key("fPrimitives");
  out.beginTyped("TList");
  out.field("name", "TList");
  out.key("arr");
  out.beginArray();
  // "arr" and "opt" are parallel arrays: entry i of one belongs to entry i of the other, so both
  // must run over the whole list in the same order.
  for (TObject* item : *fPrimitives) {
    auto* pad = dynamic_cast<TPad*>(item);
    if (useCaches && pad != nullptr) {
      out.raw(pad->CachedJSON());
    } else {
      out.object(item);
    }
  }
  out.endArray();
  out.key("opt");
  out.beginArray();
  for (Int_t i = 0; i < fPrimitives->GetSize(); ++i) out.value(fPrimitives->GetOptionAt(i));
  out.endArray();
  out.endObject();
  out.key("fExecs");
  out.null();
  out.field("fName", fName);
  out.field("fTitle", fTitle);
  out.field("fNumPaletteColor", 0);
  out.field("fNextPaletteColor", 0);
  StreamTail(out);
}
