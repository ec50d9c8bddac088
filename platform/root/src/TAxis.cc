/*
 * Maps coordinates to bin numbers on an axis of equal-width bins: 0 is the underflow, 1 to fNbins
 * are the real bins and fNbins + 1 is the overflow. FindFixBin does the arithmetic, and FindBin
 * may first have the parent histogram widen the axis. The visible range sits in fFirst and fLast,
 * which count only while kAxisRange is set, so the three must change together.
 */
#include "TAxis.h"

#include <cmath>

#include "JsonWriter.hh"
#include "TH1.h"

TAxis::TAxis() = default;

TAxis::TAxis(Int_t nbins, Double_t xlow, Double_t xup) { Set(nbins, xlow, xup); }

// fParent is left out of the copy; TH1's copy constructor points its axes at the new histogram
// afterwards.
TAxis::TAxis(TAxis const& other)
    : TNamed(other),
      TAttAxis(other),
      fNbins(other.fNbins),
      fXmin(other.fXmin),
      fXmax(other.fXmax),
      fFirst(other.fFirst),
      fLast(other.fLast),
      fBits2(other.fBits2),
      fTimeDisplay(other.fTimeDisplay) {}

TAxis& TAxis::operator=(TAxis const& other) {
  if (this != &other) {
    TNamed::operator=(other);
    TAttAxis::operator=(other);
    fNbins = other.fNbins;
    fXmin = other.fXmin;
    fXmax = other.fXmax;
    fFirst = other.fFirst;
    fLast = other.fLast;
    fBits2 = other.fBits2;
    fTimeDisplay = other.fTimeDisplay;
  }
  return *this;
}

void TAxis::Set(Int_t nbins, Double_t xlow, Double_t xup) {
  fNbins = nbins < 1 ? 1 : nbins;
  fXmin = xlow;
  fXmax = xup;
  fFirst = 0;
  fLast = 0;
  ResetBit(kAxisRange);
}

void TAxis::SetLimits(Double_t xmin, Double_t xmax) {
  fXmin = xmin;
  fXmax = xmax;
}

Int_t TAxis::FindBin(Double_t x) {
  Int_t bin = FindFixBin(x);
  if (bin != 0 && bin != fNbins + 1) return bin;
  auto* hist = dynamic_cast<TH1*>(fParent);
  // A miss on a kCanRebin parent widens the axis. The lookup is then repeated, since the limits
  // may have moved or the widening may have been refused.
  if (hist == nullptr || !hist->TestBit(TH1::kCanRebin)) return bin;
  hist->RebinAxis(x, this);
  return FindFixBin(x);
}

Int_t TAxis::FindFixBin(Double_t x) const {
  if (x < fXmin) return 0;
  if (!(x < fXmax)) return fNbins + 1;  // also NaN
  // With 10 bins on 0..5, x = 2.5 gives 1 + int(10 * 0.5) = 6. The two tests above also guarantee
  // fXmin < fXmax here, so the divisor is positive.
  Int_t bin = 1 + static_cast<Int_t>(fNbins * ((x - fXmin) / (fXmax - fXmin)));
  // Rounding can push a value just below fXmax one bin too far.
  return bin > fNbins ? fNbins : bin;
}

Double_t TAxis::GetBinWidth(Int_t) const { return (fXmax - fXmin) / fNbins; }

Double_t TAxis::GetBinLowEdge(Int_t bin) const { return fXmin + (bin - 1) * GetBinWidth(bin); }

Double_t TAxis::GetBinUpEdge(Int_t bin) const { return fXmin + bin * GetBinWidth(bin); }

Double_t TAxis::GetBinCenter(Int_t bin) const { return fXmin + (bin - 0.5) * GetBinWidth(bin); }

Int_t TAxis::GetFirst() const { return TestBit(kAxisRange) ? fFirst : 1; }

Int_t TAxis::GetLast() const { return TestBit(kAxisRange) ? fLast : fNbins; }

void TAxis::SetRange(Int_t first, Int_t last) {
  if (last <= 0 || last > fNbins) last = fNbins;
  if (last < first) first = 1;
  if (first < 1) first = 1;
  // The full range is stored as no range at all: SetRange(0, 0) becomes 1..fNbins and clears the
  // bit.
  if (first == 1 && last == fNbins) {
    ResetBit(kAxisRange);
    fFirst = 0;
    fLast = 0;
  } else {
    SetBit(kAxisRange);
    fFirst = first;
    fLast = last;
  }
}

void TAxis::SetRangeUser(Double_t ufirst, Double_t ulast) {
  if (auto* hist = dynamic_cast<TH1*>(fParent)) {
    // A value axis has no bins to zoom, so the limits become the histogram's minimum and maximum
    // instead.
    bool valueAxis = (hist->GetDimension() == 1 && this == hist->GetYaxis()) ||
                     (hist->GetDimension() == 2 && this == hist->GetZaxis());
    if (valueAxis) {
      hist->SetMinimum(ufirst);
      hist->SetMaximum(ulast);
      return;
    }
  }
  // An upper limit on a bin edge takes in the bin above it: with 10 bins on 0..10, (2, 5) selects
  // bins 3 to 6.
  SetRange(FindFixBin(ufirst), FindFixBin(ulast));
}

void TAxis::UnZoom() { SetRange(0, 0); }

void TAxis::StreamMembers(tarn::rootlayer::JsonWriter& out) const {
  TNamed::StreamMembers(out);
  StreamAttAxis(out);
  out.field("fNbins", fNbins);
  out.field("fXmin", fXmin);
  out.field("fXmax", fXmax);
  out.emptyArray("fXbins");
  out.field("fFirst", fFirst);
  out.field("fLast", fLast);
  out.field("fBits2", unsigned(fBits2));
  out.field("fTimeDisplay", fTimeDisplay);
  out.field("fTimeFormat", "");
  out.key("fLabels");
  out.null();
  out.key("fModLabs");
  out.null();
}
