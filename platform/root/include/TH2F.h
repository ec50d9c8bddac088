// TH2F: a 2-D histogram with one single-precision float per bin.
#ifndef ROOT_TH2F
#define ROOT_TH2F

#include "TH2.h"
#include "THistArray.h"

class TH2F : public tarn::rootlayer::THistArray<TH2, Float_t> {
 public:
  TH2F() = default;
  // nbinsx × nbinsy equal bins, plus under- and overflows on both axes.
  TH2F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy,
       Double_t ylow, Double_t yup)
      : THistArray(name, title, nbinsx, xlow, xup, nbinsy, ylow, yup) {}
  // nbinsx × nbinsy bins between the edges in xbins and ybins (nbins+1 each).
  TH2F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
       const Double_t* ybins)
      : THistArray(name, title, nbinsx, xbins, nbinsy, ybins) {}
  TH2F(TH2F const&) = default;
  TH2F& operator=(TH2F const&) = default;

  const char* ClassName() const override { return "TH2F"; }
};

#endif
