// TH1I: a 1-D histogram with one 32-bit integer per bin. Weights are
// truncated to integers when added, and contents saturate at ±2147483647, as
// in ROOT; a NaN content is stored as 0.
#ifndef ROOT_TH1I
#define ROOT_TH1I

#include "TH1.h"
#include "THistArray.h"

class TH1I : public tarn::rootlayer::THistArray<TH1, Int_t> {
 public:
  TH1I() = default;
  // nbinsx equal bins from xlow to xup, plus under- and overflow.
  TH1I(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup)
      : THistArray(name, title, nbinsx, xlow, xup) {}
  // nbinsx bins between the nbinsx+1 edges in xbins (see TAxis::Set).
  TH1I(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins)
      : THistArray(name, title, nbinsx, xbins) {}
  TH1I(TH1I const&) = default;
  TH1I& operator=(TH1I const&) = default;

  const char* ClassName() const override { return "TH1I"; }
};

#endif
