/*
 * Keeps x/y points together with a frame histogram that supplies the axes, the title and the drawn
 * y range. The points live in the parallel arrays fX and fY, which Set resizes together so that
 * one index is valid in both. The first call that needs the frame, such as GetXaxis or SetMaximum,
 * builds and caches it; later title and limit changes are passed on to it. StreamMembers writes
 * this state as JSON, with a null frame if none was built.
 */
#include "TGraph.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "JsonWriter.hh"
#include "TH1F.h"
#include "TList.h"
#include "TVirtualPad.h"

using tarn::rootlayer::JsonWriter;

TGraph::TGraph() : TNamed("Graph", "Graph"), TAttFill(0, 1000), fFunctions(new TList) {}

TGraph::TGraph(Int_t n) : TGraph() {
  Set(n);
}

TGraph::TGraph(Int_t n, const Double_t* x, const Double_t* y) : TGraph() {
  if (n <= 0 || x == nullptr || y == nullptr) return;
  fX.assign(x, x + n);
  fY.assign(y, y + n);
}

TGraph::TGraph(Int_t n, const Float_t* x, const Float_t* y) : TGraph() {
  if (n <= 0 || x == nullptr || y == nullptr) return;
  fX.assign(x, x + n);
  fY.assign(y, y + n);
}

TGraph::TGraph(Int_t n, const Int_t* x, const Int_t* y) : TGraph() {
  if (n <= 0 || x == nullptr || y == nullptr) return;
  fX.assign(x, x + n);
  fY.assign(y, y + n);
}

// The copy gets its own empty function list and its own clone of the frame, so the two destructors
// do not free the same object.
TGraph::TGraph(TGraph const& other)
    : TNamed(other),
      TAttLine(other),
      TAttFill(other),
      TAttMarker(other),
      fX(other.fX),
      fY(other.fY),
      fFunctions(new TList),
      fMinimum(other.fMinimum),
      fMaximum(other.fMaximum) {
  if (other.fHistogram) {
    fHistogram = std::make_unique<TH1F>(*other.fHistogram);
  }
}

// fFunctions keeps its own list here: copying the pointer would leave two destructors deleting one
// list.
TGraph& TGraph::operator=(TGraph const& other) {
  if (this == &other) return *this;
  TNamed::operator=(other);
  TAttLine::operator=(other);
  TAttFill::operator=(other);
  TAttMarker::operator=(other);
  fX = other.fX;
  fY = other.fY;
  fMinimum = other.fMinimum;
  fMaximum = other.fMaximum;
  fHistogram.reset(other.fHistogram ? new TH1F(*other.fHistogram) : nullptr);
  return *this;
}

TGraph::~TGraph() {
  delete fFunctions;
}

void TGraph::SetPoint(Int_t i, Double_t x, Double_t y) {
  if (i < 0) return;
  // Skipped points become (0, 0): index 5 on a graph of 3 points gives 6 points, with 3 and 4 at
  // the origin.
  if (i >= GetN()) Set(i + 1);
  fX[i] = x;
  fY[i] = y;
}

// Returns the index on success; on -1 the caller's x and y stay untouched.
Int_t TGraph::GetPoint(Int_t i, Double_t& x, Double_t& y) const {
  if (i < 0 || i >= GetN()) return -1;
  x = fX[i];
  y = fY[i];
  return i;
}

void TGraph::Set(Int_t n) {
  if (n < 0) n = 0;
  fX.resize(n, 0.0);
  fY.resize(n, 0.0);
}

void TGraph::SetTitle(const char* title) {
  TNamed::SetTitle(title);
  if (fHistogram) fHistogram->SetTitle(title);
}

TH1F* TGraph::GetHistogram() const {
  if (!fHistogram) {
    Double_t xmin = 0, xmax = 1;
    if (!fX.empty()) {
      auto [lo, hi] = std::minmax_element(fX.begin(), fX.end());
      xmin = *lo;
      xmax = *hi;
      // Equal x values would give a range of zero width. A lone point at 5 becomes 5..6 and, with
      // the 10% margin, 4.9..6.1.
      if (xmin == xmax) xmax += 1;
      Double_t dx = 0.1 * (xmax - xmin);
      xmin -= dx;
      xmax += dx;
    }
    Int_t bins = std::max<Int_t>(100, GetN());
    std::string name = fName + "_h";  // never listed anywhere, so no clash
    fHistogram = std::make_unique<TH1F>(name.c_str(), fTitle.c_str(), bins, xmin, xmax);
    fHistogram->SetBit(TH1::kNoStats);
    // A limit nobody set is -1111, which TH1 takes as "derive it from the bins".
    fHistogram->SetMinimum(fMinimum);
    fHistogram->SetMaximum(fMaximum);
  }
  return fHistogram.get();
}

TAxis* TGraph::GetXaxis() const {
  return GetHistogram()->GetXaxis();
}

TAxis* TGraph::GetYaxis() const {
  return GetHistogram()->GetYaxis();
}

void TGraph::SetMaximum(Double_t maximum) {
  fMaximum = maximum;
  GetHistogram()->SetMaximum(maximum);
}

void TGraph::SetMinimum(Double_t minimum) {
  fMinimum = minimum;
  GetHistogram()->SetMinimum(minimum);
}

void TGraph::Draw(Option_t* option) {
  std::string opt = option ? option : "";
  std::transform(opt.begin(), opt.end(), opt.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // The letter counts anywhere in the option and in either case, so "AP" clears the pad and "P"
  // draws over what is there.
  if (gPad != nullptr && opt.find('a') != std::string::npos) gPad->Clear();
  AppendPad(option);
}

void TGraph::StreamMembers(JsonWriter& out) const {
  TNamed::StreamMembers(out);
  StreamLine(out);
  StreamFill(out);
  StreamMarker(out);
  out.field("fMaxSize", GetN());
  out.field("fNpoints", GetN());
  out.array("fX", fX);
  out.array("fY", fY);
  out.key("fFunctions");
  out.object(fFunctions);
  out.key("fHistogram");
  if (fHistogram) {
    // The frame's y range follows the histogram's minimum/maximum (what a
    // y-axis SetRangeUser sets); the x range is recomputed by the viewer.
    out.object(fHistogram.get());
  } else {
    out.null();
  }
  out.field("fMinimum", fMinimum);
  out.field("fMaximum", fMaximum);
}
