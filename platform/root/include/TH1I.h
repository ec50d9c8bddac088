// TH1I: a 1-D histogram with one 32-bit integer per bin. Weights are
// truncated to integers when added, and contents saturate at ±2147483647, as
// in ROOT; a NaN content is stored as 0.
#ifndef ROOT_TH1I
#define ROOT_TH1I

#include <vector>

#include "TH1.h"

class TH1I : public TH1 {
 public:
  TH1I();
  // nbinsx equal bins from xlow to xup, plus under- and overflow.
  TH1I(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup);
  // nbinsx bins between the nbinsx+1 edges in xbins (see TAxis::Set).
  TH1I(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins);
  TH1I(TH1I const& other);
  TH1I& operator=(TH1I const& other);

  const char* ClassName() const override { return "TH1I"; }
  void AddBinContent(Int_t bin) override;
  void AddBinContent(Int_t bin, Double_t w) override;
  // The contents, fNcells values.
  const Int_t* GetArray() const { return fArray.data(); }

 protected:
  Double_t RetrieveBinContent(Int_t bin) const override { return fArray[bin]; }
  void UpdateBinContent(Int_t bin, Double_t content) override;
  void ResizeArray(Int_t ncells) override { fArray.assign(ncells, 0); }
  void ResetArray() override { fArray.assign(fArray.size(), 0); }
  void StreamArray(tarn::rootlayer::JsonWriter& out) const override;

 private:
  std::vector<Int_t> fArray;
};

#endif
