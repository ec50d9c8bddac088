// TH1F: a 1-D histogram with one single-precision float per bin.
#ifndef ROOT_TH1F
#define ROOT_TH1F

#include "TH1.h"
#include "THistArray.h"

class TH1F : public tarn::rootlayer::THistArray<TH1, Float_t> {
 public:
  TH1F() = default;
  // nbinsx equal bins from xlow to xup, plus under- and overflow.
  TH1F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup)
      : THistArray(name, title, nbinsx, xlow, xup) {}
  // nbinsx bins between the nbinsx+1 edges in xbins (see TAxis::Set).
  TH1F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins)
      : THistArray(name, title, nbinsx, xbins) {}
  TH1F(TH1F const&) = default;
  TH1F& operator=(TH1F const&) = default;

  const char* ClassName() const override { return "TH1F"; }
};

#endif
