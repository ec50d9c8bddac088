// TH2D: a 2-D histogram with one double-precision float per bin.
#ifndef ROOT_TH2D
#define ROOT_TH2D

#include "TH2.h"
#include "THistArray.h"

class TH2D : public tarn::rootlayer::THistArray<TH2, Double_t> {
 public:
  TH2D() = default;
  // nbinsx × nbinsy equal bins, plus under- and overflows on both axes.
  TH2D(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy,
       Double_t ylow, Double_t yup)
      : THistArray(name, title, nbinsx, xlow, xup, nbinsy, ylow, yup) {}
  // nbinsx × nbinsy bins between the edges in xbins and ybins (nbins+1 each).
  TH2D(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
       const Double_t* ybins)
      : THistArray(name, title, nbinsx, xbins, nbinsy, ybins) {}
  TH2D(TH2D const&) = default;
  TH2D& operator=(TH2D const&) = default;

  const char* ClassName() const override { return "TH2D"; }
};

#endif
