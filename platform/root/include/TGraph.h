// TGraph: n points (x[i], y[i]) drawn as a line or markers. GetXaxis/GetYaxis
// give the axes of the graph's frame histogram, made on first use; a y-axis
// SetRangeUser fixes the drawn y range, as in ROOT.
#ifndef ROOT_TGraph
#define ROOT_TGraph

#include <memory>
#include <vector>

#include "TAttFill.h"
#include "TAttLine.h"
#include "TAttMarker.h"
#include "TAxis.h"
#include "TH1F.h"
#include "TNamed.h"

class TList;

class TGraph : public TNamed, public TAttLine, public TAttFill, public TAttMarker {
 public:
  TGraph();
  // n points, all at (0, 0); n below 0 is taken as 0.
  explicit TGraph(Int_t n);
  // n points copied from x and y (each holding n values).
  TGraph(Int_t n, const Double_t* x, const Double_t* y);
  TGraph(Int_t n, const Float_t* x, const Float_t* y);
  TGraph(Int_t n, const Int_t* x, const Int_t* y);
  TGraph(TGraph const& other);
  TGraph& operator=(TGraph const& other);
  ~TGraph() override;

  const char* ClassName() const override { return "TGraph"; }
  Int_t GetN() const { return static_cast<Int_t>(fX.size()); }
  // The point arrays, GetN() values each, writable; valid until the point
  // count changes.
  Double_t* GetX() { return fX.data(); }
  Double_t* GetY() { return fY.data(); }
  const Double_t* GetX() const { return fX.data(); }
  const Double_t* GetY() const { return fY.data(); }
  // Sets point i, growing the graph when i >= GetN(); i < 0 is ignored.
  virtual void SetPoint(Int_t i, Double_t x, Double_t y);
  // Reads point i; returns i, or -1 (x, y untouched) when there is no point i.
  virtual Int_t GetPoint(Int_t i, Double_t& x, Double_t& y) const;
  // Resizes to n points (new points at (0, 0)).
  virtual void Set(Int_t n);
  void SetTitle(const char* title = "") override;

  // The frame histogram and its axes (made on first use, owned by the graph).
  TH1F* GetHistogram() const;
  TAxis* GetXaxis() const;
  TAxis* GetYaxis() const;
  // Fixes the drawn y range; -1111 lets drawing choose.
  virtual void SetMaximum(Double_t maximum = -1111);
  virtual void SetMinimum(Double_t minimum = -1111);
  Double_t GetMaximum() const { return fMaximum; }
  Double_t GetMinimum() const { return fMinimum; }
  TList* GetListOfFunctions() const { return fFunctions; }

  // Draws onto the current pad; an option with "A" (axes) clears the pad first.
  void Draw(Option_t* option = "") override;

  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 private:
  std::vector<Double_t> fX;
  std::vector<Double_t> fY;
  TList* fFunctions;
  mutable std::unique_ptr<TH1F> fHistogram;
  Double_t fMinimum = -1111;
  Double_t fMaximum = -1111;
};

#endif
