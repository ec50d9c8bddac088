/*
 * Provides the cell storage for the TH1 base, as floats in TH1F and as saturating integers in
 * TH1I. Constructors let TH1 set up the axis and then call SetupCells, which sizes fArray; from
 * then on its length must match fNcells, because the bounds checks rely on that.
 */
#include "TH1F.h"

#include <cmath>

#include "JsonWriter.hh"
#include "TH1I.h"

TH1F::TH1F() {
  SetupCells();
}

TH1F::TH1F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup)
    : TH1(name, title, nbinsx, xlow, xup) {
  SetupCells();
}

TH1F::TH1F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins)
    : TH1(name, title, nbinsx, xbins) {
  SetupCells();
}

// The base copies fNcells and the array brings its matching length, so SetupCells is not needed
// and would clear nothing useful.
TH1F::TH1F(TH1F const& other) : TH1(other), fArray(other.fArray) {}

TH1F& TH1F::operator=(TH1F const& other) {
  if (this != &other) {
    TH1::operator=(other);
    fArray = other.fArray;
  }
  return *this;
}

void TH1F::AddBinContent(Int_t bin) {
  // Single precision ends unit counting at 16777216, where adding 1 no longer changes the value.
  if (bin >= 0 && bin < fNcells) fArray[bin] += 1.f;
}

void TH1F::AddBinContent(Int_t bin, Double_t w) {
  if (bin >= 0 && bin < fNcells) fArray[bin] += static_cast<Float_t>(w);
}

void TH1F::StreamArray(tarn::rootlayer::JsonWriter& out) const {
  out.beginArray();
  for (Float_t v : fArray) out.value(v);
  out.endArray();
}

namespace {

constexpr Long64_t kIntLimit = 2147483647;

// ROOT's integer-bin rule: saturate at ±2147483647; NaN counts as 0.
Int_t saturate(Double_t value) {
  // NaN fails both comparisons below, and converting it to an integer is undefined, so it is
  // handled first.
  if (std::isnan(value)) return 0;
  if (value >= kIntLimit) return static_cast<Int_t>(kIntLimit);
  if (value <= -kIntLimit) return static_cast<Int_t>(-kIntLimit);
  // The conversion cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
  return static_cast<Int_t>(value);
}

}  // namespace

TH1I::TH1I() {
  SetupCells();
}

TH1I::TH1I(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup)
    : TH1(name, title, nbinsx, xlow, xup) {
  SetupCells();
}

TH1I::TH1I(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins)
    : TH1(name, title, nbinsx, xbins) {
  SetupCells();
}

TH1I::TH1I(TH1I const& other) : TH1(other), fArray(other.fArray) {}

TH1I& TH1I::operator=(TH1I const& other) {
  if (this != &other) {
    TH1::operator=(other);
    fArray = other.fArray;
  }
  return *this;
}

void TH1I::AddBinContent(Int_t bin) {
  // A full bin stays at the limit, since incrementing it would overflow.
  if (bin >= 0 && bin < fNcells && fArray[bin] < kIntLimit) fArray[bin]++;
}

void TH1I::AddBinContent(Int_t bin, Double_t w) {
  if (bin < 0 || bin >= fNcells) return;
  // The weight is truncated to an integer first, as ROOT does.
  fArray[bin] = saturate(static_cast<Double_t>(fArray[bin]) + static_cast<Double_t>(saturate(w)));
}

// Does not check the index, so callers must, as SetBinContent does. Fractions are lost: scaling a
// content of 3 by 0.5 stores 1.
void TH1I::UpdateBinContent(Int_t bin, Double_t content) {
  fArray[bin] = saturate(content);
}

void TH1I::StreamArray(tarn::rootlayer::JsonWriter& out) const {
  out.beginArray();
  for (Int_t v : fArray) out.value(v);
  out.endArray();
}
