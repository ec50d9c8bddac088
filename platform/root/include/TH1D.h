// TH1D: a 1-D histogram with one double-precision float per bin.
#ifndef ROOT_TH1D
#define ROOT_TH1D

#include "TH1.h"
#include "THistArray.h"

class TH1D : public tarn::rootlayer::THistArray<TH1, Double_t> {
 public:
  TH1D() = default;
  // nbinsx equal bins from xlow to xup, plus under- and overflow.
  TH1D(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup)
      : THistArray(name, title, nbinsx, xlow, xup) {}
  // nbinsx bins between the nbinsx+1 edges in xbins (see TAxis::Set).
  TH1D(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins)
      : THistArray(name, title, nbinsx, xbins) {}
  TH1D(TH1D const&) = default;
  TH1D& operator=(TH1D const&) = default;

  const char* ClassName() const override { return "TH1D"; }
};

#endif
