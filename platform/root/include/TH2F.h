// TH2F: a 2-D histogram with one single-precision float per bin.
#ifndef ROOT_TH2F
#define ROOT_TH2F

#include <vector>

#include "TH2.h"

class TH2F : public TH2 {
 public:
  TH2F();
  // nbinsx × nbinsy equal bins, plus under- and overflows on both axes.
  TH2F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy,
       Double_t ylow, Double_t yup);
  // nbinsx × nbinsy bins between the edges in xbins and ybins (nbins+1 each).
  TH2F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
       const Double_t* ybins);
  TH2F(TH2F const& other);
  TH2F& operator=(TH2F const& other);

  const char* ClassName() const override { return "TH2F"; }
  void AddBinContent(Int_t bin) override;
  void AddBinContent(Int_t bin, Double_t w) override;
  const Float_t* GetArray() const { return fArray.data(); }

 protected:
  Double_t RetrieveBinContent(Int_t bin) const override { return fArray[bin]; }
  void UpdateBinContent(Int_t bin, Double_t content) override {
    fArray[bin] = static_cast<Float_t>(content);
  }
  void ResizeArray(Int_t ncells) override { fArray.assign(ncells, 0.f); }
  void ResetArray() override { fArray.assign(fArray.size(), 0.f); }
  void StreamArray(tarn::rootlayer::JsonWriter& out) const override;

 private:
  std::vector<Float_t> fArray;
};

#endif
