// TH1F: a 1-D histogram with one single-precision float per bin.
#ifndef ROOT_TH1F
#define ROOT_TH1F

#include <vector>

#include "TH1.h"

class TH1F : public TH1 {
 public:
  TH1F();
  // nbinsx equal bins from xlow to xup, plus under- and overflow.
  TH1F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup);
  // nbinsx bins between the nbinsx+1 edges in xbins (see TAxis::Set).
  TH1F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins);
  TH1F(TH1F const& other);
  TH1F& operator=(TH1F const& other);

  const char* ClassName() const override { return "TH1F"; }
  void AddBinContent(Int_t bin) override;
  void AddBinContent(Int_t bin, Double_t w) override;
  // The contents, fNcells values.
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
