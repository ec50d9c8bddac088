/*
 * Adds an x and a y error per point to the graph, in two arrays that must stay as long as the
 * point arrays. The Set override keeps them so, and the constructors and SetPointError go through
 * it.
 */
#include "TGraphErrors.h"

#include "JsonWriter.hh"

TGraphErrors::TGraphErrors(Int_t n) : TGraph(n) {
  // While the base constructor runs, its Set call reaches TGraph::Set only, so the error arrays
  // are sized here.
  Set(GetN());
}

TGraphErrors::TGraphErrors(Int_t n, const Double_t* x, const Double_t* y, const Double_t* ex,
                           const Double_t* ey)
    : TGraph(n, x, y) {
  CopyErrors(n, ex, ey);
}

TGraphErrors::TGraphErrors(Int_t n, const Float_t* x, const Float_t* y, const Float_t* ex,
                           const Float_t* ey)
    : TGraph(n, x, y) {
  CopyErrors(n, ex, ey);
}

template <class T>
void TGraphErrors::CopyErrors(Int_t n, const T* ex, const T* ey) {
  // The base constructor keeps no points when x or y is missing.
  Set(GetN());
  for (Int_t i = 0; i < GetN() && i < n; ++i) {
    // A null array leaves its errors at zero.
    if (ex != nullptr) fEX[i] = ex[i];
    if (ey != nullptr) fEY[i] = ey[i];
  }
}

void TGraphErrors::Set(Int_t n) {
  TGraph::Set(n);
  // The base turns a negative n into 0, so the size is taken from GetN() and not from n.
  fEX.resize(GetN(), 0.0);
  fEY.resize(GetN(), 0.0);
}

void TGraphErrors::SetPointError(Int_t i, Double_t ex, Double_t ey) {
  if (i < 0) return;
  if (i >= GetN()) Set(i + 1);
  fEX[i] = ex;
  fEY[i] = ey;
}

// An index outside the graph gives -1, which differs from the 0 of a point without an error.
Double_t TGraphErrors::GetErrorX(Int_t i) const {
  return i >= 0 && i < GetN() ? fEX[i] : -1;
}

Double_t TGraphErrors::GetErrorY(Int_t i) const {
  return i >= 0 && i < GetN() ? fEY[i] : -1;
}

void TGraphErrors::StreamMembers(tarn::rootlayer::JsonWriter& out) const {
  TGraph::StreamMembers(out);
  out.array("fEX", fEX);
  out.array("fEY", fEY);
}
