/*
 * Maps values to bin numbers and back for one axis: bins 1 to fNbins lie in the range, 0 is the
 * underflow and fNbins + 1 the overflow. The bins are equal, worked out from fXmin, fXmax and
 * fNbins, or follow given edges held in fXbins. FindFixBin searches and the GetBin methods report
 * by the same edges, while FindBin may first have the parent histogram extend the axis. The
 * visible range is kept apart in fFirst and fLast and counts only while kAxisRange is set.
 */
#include "TAxis.h"

#include <algorithm>
#include <cmath>

#include "JsonWriter.hh"
#include "Messages.hh"
#include "TH1.h"

namespace {

// True when the nbins+1 edges are finite and strictly increasing.
bool validEdges(Int_t nbins, const Double_t* xbins) {
  if (xbins == nullptr || !std::isfinite(xbins[0])) return false;
  for (Int_t i = 1; i <= nbins; ++i) {
    // Written as a negated greater-than, so equal neighbours are refused as well as falling ones.
    if (!std::isfinite(xbins[i]) || !(xbins[i] > xbins[i - 1])) return false;
  }
  return true;
}

}  // namespace

TAxis::TAxis() = default;

TAxis::TAxis(Int_t nbins, Double_t xlow, Double_t xup) {
  Set(nbins, xlow, xup);
}

TAxis::TAxis(Int_t nbins, const Double_t* xbins) {
  Set(nbins, xbins);
}

TAxis::TAxis(TAxis const& other)
    : TNamed(other),
      TAttAxis(other),
      fNbins(other.fNbins),
      fXmin(other.fXmin),
      fXmax(other.fXmax),
      fXbins(other.fXbins),
      fFirst(other.fFirst),
      fLast(other.fLast),
      fBits2(other.fBits2),
      fTimeDisplay(other.fTimeDisplay) {}

// fParent is not assigned, so the target axis stays attached to its own histogram.
TAxis& TAxis::operator=(TAxis const& other) {
  if (this != &other) {
    TNamed::operator=(other);
    TAttAxis::operator=(other);
    fNbins = other.fNbins;
    fXmin = other.fXmin;
    fXmax = other.fXmax;
    fXbins = other.fXbins;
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
  fXbins.clear();
  fFirst = 0;
  fLast = 0;
  ResetBit(kAxisRange);
}

void TAxis::Set(Int_t nbins, const Double_t* xbins) {
  if (nbins >= 1 && validEdges(nbins, xbins)) {
    // This call clears fXbins, so the edges have to be assigned after it.
    Set(nbins, xbins[0], xbins[nbins]);
    fXbins.assign(xbins, xbins + nbins + 1);
    return;
  }
  if (nbins < 1) {
    // The array's length is unknown: no edge of it is read.
    tarn::rootlayer::printError("TAxis::Set", "nbins is <1 - set to one bin from 0 to 1");
    Set(1, 0.0, 1.0);
    return;
  }
  tarn::rootlayer::printError(
      "TAxis::Set", "bin edges must be finite and in increasing order - equal bins instead");
  if (xbins == nullptr)
    Set(nbins, 0.0, 1.0);
  else
    Set(nbins, xbins[0], xbins[nbins]);
}

// Keeps the number of bins and the visible range, but given edges are dropped: the axis has equal
// bins from here on.
void TAxis::SetLimits(Double_t xmin, Double_t xmax) {
  fXmin = xmin;
  fXmax = xmax;
  fXbins.clear();
}

// Differs from FindFixBin only for a value outside the range: if the parent histogram has
// kCanRebin set, it is asked to extend this axis and the value is looked up again. The second
// lookup can still give a flow bin, as when the axis was not extended.
Int_t TAxis::FindBin(Double_t x) {
  Int_t bin = FindFixBin(x);
  if (bin != 0 && bin != fNbins + 1) return bin;
  auto* hist = dynamic_cast<TH1*>(fParent);
  if (hist == nullptr || !hist->TestBit(TH1::kCanRebin)) return bin;
  hist->RebinAxis(x, this);
  return FindFixBin(x);
}

Int_t TAxis::FindFixBin(Double_t x) const {
  if (x < fXmin) return 0;
  if (!(x < fXmax)) return fNbins + 1;  // also NaN
  if (IsVariableBinSize()) {
    // The first edge above x closes x's bin; fXbins[0] <= x < fXbins[N] here.
    return static_cast<Int_t>(std::upper_bound(fXbins.begin(), fXbins.end(), x) - fXbins.begin());
  }
  // Multiplying before dividing keeps a value on an edge exact where the
  // edge's offset is a whole multiple of the width (-122 on 200 bins from
  // -350 to 50 gives 114, not 113.99999999999999).
  const Double_t below =
      std::floor(fNbins * (x - fXmin) / (fXmax - fXmin));  // whole bins below x's
  // Comparing before the cast keeps a quotient that rounds up to fNbins, or is NaN, in the last
  // bin for now and out of the integer conversion.
  Int_t bin = below < fNbins ? 1 + static_cast<Int_t>(below) : fNbins;
  if (!(below >= 0)) bin = 1;  // also NaN, from a range too wide for a double
  // Otherwise rounding can leave x one bin off the edges that GetBinLowEdge
  // reports; those edges decide, so that a low edge lies in its own bin.
  if (bin > 1 && x < GetBinLowEdge(bin)) --bin;
  if (bin < fNbins && x >= GetBinLowEdge(bin + 1)) ++bin;
  return bin;
}

Double_t TAxis::GetBinWidth(Int_t bin) const {
  if (!IsVariableBinSize()) return (fXmax - fXmin) / fNbins;
  // A flow bin takes the width of the nearest real bin: with edges -3, -1, 0.1, bin 0 is 2 wide,
  // like bin 1.
  const Int_t b = std::clamp(bin, 1, fNbins);
  return fXbins[b] - fXbins[b - 1];
}

Double_t TAxis::GetBinLowEdge(Int_t bin) const {
  // The last edge is returned as fXmax itself, since fXmin plus fNbins widths may round to a
  // slightly different number.
  if (!IsVariableBinSize()) return bin == fNbins + 1 ? fXmax : fXmin + (bin - 1) * GetBinWidth(bin);
  if (bin < 1) return fXbins.front() - (1 - bin) * GetBinWidth(1);
  if (bin > fNbins + 1) return fXbins.back() + (bin - fNbins - 1) * GetBinWidth(fNbins);
  return fXbins[bin - 1];
}

Double_t TAxis::GetBinUpEdge(Int_t bin) const {
  return GetBinLowEdge(bin + 1);
}

Double_t TAxis::GetBinCenter(Int_t bin) const {
  if (!IsVariableBinSize()) return fXmin + (bin - 0.5) * GetBinWidth(bin);
  return 0.5 * (GetBinLowEdge(bin) + GetBinUpEdge(bin));
}

Int_t TAxis::GetFirst() const {
  return TestBit(kAxisRange) ? fFirst : 1;
}

Int_t TAxis::GetLast() const {
  return TestBit(kAxisRange) ? fLast : fNbins;
}

// A last bin of 0 or beyond the axis means the last real bin, and a first bin above last falls
// back to 1. On 10 bins, (3, 0) gives 3 to 10, (7, 4) gives 1 to 4, and (0, 0) gives the full
// range, which is stored as no range at all.
void TAxis::SetRange(Int_t first, Int_t last) {
  if (last <= 0 || last > fNbins) last = fNbins;
  if (last < first) first = 1;
  if (first < 1) first = 1;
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
    // The y axis of a 1-D histogram and the z axis of a 2-D one show contents, not bins, so
    // zooming them sets the drawn minimum and maximum.
    bool valueAxis = (hist->GetDimension() == 1 && this == hist->GetYaxis()) ||
                     (hist->GetDimension() == 2 && this == hist->GetZaxis());
    if (valueAxis) {
      hist->SetMinimum(ufirst);
      hist->SetMaximum(ulast);
      return;
    }
  }
  SetRange(FindFixBin(ufirst), FindFixBin(ulast));
}

void TAxis::UnZoom() {
  SetRange(0, 0);
}

void TAxis::StreamMembers(tarn::rootlayer::JsonWriter& out) const {
  TNamed::StreamMembers(out);
  StreamAttAxis(out);
  out.field("fNbins", fNbins);
  out.field("fXmin", fXmin);
  out.field("fXmax", fXmax);
  if (IsVariableBinSize())
    out.array("fXbins", fXbins);
  else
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
