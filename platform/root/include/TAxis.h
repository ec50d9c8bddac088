// TAxis: a binned axis from fXmin to fXmax, of equal-width bins or of bins
// between given edges. Bin 0 is the underflow, bins 1..N the range, bin N+1
// the overflow; a value on an edge belongs to the bin that starts there (bin b
// holds GetBinLowEdge(b) <= x < GetBinUpEdge(b)). The axis can carry a
// user range (SetRange/SetRangeUser) that drawing, statistics and fits
// respect. An axis belongs to the histogram that made it (its parent), which it
// asks to extend itself when a value falls outside an extendable axis.
#ifndef ROOT_TAxis
#define ROOT_TAxis

#include <vector>

#include "TAttAxis.h"
#include "TNamed.h"

class TAxis : public TNamed, public TAttAxis {
 public:
  enum {
    kAxisRange = BIT(11),
    kCenterTitle = BIT(12),
    kRotateTitle = BIT(15),
    kCenterLabels = BIT(14)
  };

  TAxis();
  // nbins below 1 are taken as 1; xup <= xlow leaves an axis that holds every
  // value in the underflow or overflow.
  TAxis(Int_t nbins, Double_t xlow, Double_t xup);
  // nbins bins between the nbins+1 edges xbins[0] < ... < xbins[nbins] (see Set).
  TAxis(Int_t nbins, const Double_t* xbins);
  TAxis(TAxis const& other);
  TAxis& operator=(TAxis const& other);

  const char* ClassName() const override { return "TAxis"; }
  // Re-makes the axis with nbins equal bins and no user range.
  virtual void Set(Int_t nbins, Double_t xlow, Double_t xup);
  // Re-makes the axis with nbins bins between the nbins+1 edges in xbins and
  // no user range. Edges that are not finite and strictly increasing (or a
  // null array) are refused with an error message, and the axis gets equal
  // bins from the first to the last edge (0 to 1 without an array) instead;
  // nbins below 1 is refused the same way (one bin from 0 to 1, no edge read).
  virtual void Set(Int_t nbins, const Double_t* xbins);
  // True when the axis has bins between given edges.
  Bool_t IsVariableBinSize() const { return !fXbins.empty(); }
  // Moves the limits keeping the bin count (the contents are not touched);
  // on an axis of given edges they become equal-width bins.
  virtual void SetLimits(Double_t xmin, Double_t xmax);

  // The bin of x; a value outside an axis whose histogram can extend itself
  // extends the histogram first.
  virtual Int_t FindBin(Double_t x);
  // The bin of x, never extending: 0 below fXmin, N+1 at or above fXmax and
  // for NaN. Equal bins: 1 + floor(N·(x − fXmin)/(fXmax − fXmin)), settled
  // against the edges GetBinLowEdge reports where rounding leaves x one bin
  // off; given edges: a binary search of them.
  virtual Int_t FindFixBin(Double_t x) const;
  // Edges, widths and centres of bins 1..N; the last bin ends at fXmax
  // exactly; bins outside continue the width of the first (below) or last
  // (above) bin.
  virtual Double_t GetBinCenter(Int_t bin) const;
  virtual Double_t GetBinLowEdge(Int_t bin) const;
  virtual Double_t GetBinUpEdge(Int_t bin) const;
  virtual Double_t GetBinWidth(Int_t bin) const;
  Int_t GetNbins() const { return fNbins; }
  Double_t GetXmin() const { return fXmin; }
  Double_t GetXmax() const { return fXmax; }

  // The first and last bin of the user range (1 and N without one).
  Int_t GetFirst() const;
  Int_t GetLast() const;
  // Limits the axis to bins first..last; 0,0 (or the full range) removes the
  // range.
  virtual void SetRange(Int_t first = 0, Int_t last = 0);
  // Limits the axis to the bins holding ufirst and ulast. On the y axis of a 1-D
  // histogram (z axis of a 2-D one) it sets the histogram's minimum and maximum
  // instead, as ROOT does.
  virtual void SetRangeUser(Double_t ufirst, Double_t ulast);
  virtual void UnZoom();

  void CenterTitle(Bool_t center = kTRUE) { SetBit(kCenterTitle, center); }
  Bool_t GetTimeDisplay() const { return fTimeDisplay; }
  void SetTimeDisplay(Int_t value) { fTimeDisplay = value != 0; }

  // The histogram (or other object) the axis belongs to; not copied.
  TObject* GetParent() const { return fParent; }
  void SetParent(TObject* parent) { fParent = parent; }

  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 protected:
  Int_t fNbins = 1;
  Double_t fXmin = 0;
  Double_t fXmax = 1;
  std::vector<Double_t> fXbins;  // the N+1 edges, empty for equal bins
  Int_t fFirst = 0;
  Int_t fLast = 0;
  UShort_t fBits2 = 0;
  Bool_t fTimeDisplay = false;
  TObject* fParent = nullptr;
};

#endif
