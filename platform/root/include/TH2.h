// TH2: the base of 2-D histograms. Global bin = binx + (nx+2)·biny; each axis
// has its own under- and overflow. Statistics add the y sums (sumwy, sumwy2,
// sumwxy) to those of TH1, over the fills inside both ranges.
#ifndef ROOT_TH2
#define ROOT_TH2

#include "TH1.h"

class TH2 : public TH1 {
 public:
  const char* ClassName() const override { return "TH2"; }
  Int_t GetDimension() const override { return 2; }

  // Fills (x, y) with weight 1 (or w); returns the global bin or -1 outside.
  Int_t Fill(Double_t x, Double_t y) override;
  virtual Int_t Fill(Double_t x, Double_t y, Double_t w);
  // A 2-D histogram is filled with (x, y): Fill(x) is refused with an error and -1.
  Int_t Fill(Double_t x) override;

  Int_t GetBin(Int_t binx, Int_t biny = 0, Int_t binz = 0) const override;
  using TH1::GetBinContent;
  using TH1::SetBinContent;
  Int_t FindBin(Double_t x, Double_t y = 0, Double_t z = 0) override;
  Int_t FindFixBin(Double_t x, Double_t y = 0, Double_t z = 0) const override;
  virtual Double_t GetCorrelationFactor() const;

  void GetStats(Double_t* stats) const override;
  void PutStats(Double_t* stats) override;
  void Reset(Option_t* option = "") override;
  Double_t GetSumOfWeights() const override;

 protected:
  TH2();
  TH2(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy,
      Double_t ylow, Double_t yup);
  // Bins between given edges on both axes (see TAxis::Set).
  TH2(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
      const Double_t* ybins);
  TH2(TH2 const&) = default;
  TH2& operator=(TH2 const&) = default;
  void StatsFromBins(Double_t* stats) const override;
  void StreamExtraStats(tarn::rootlayer::JsonWriter& out) const override;

  Double_t fScalefactor = 1;
  Double_t fTsumwy = 0;
  Double_t fTsumwy2 = 0;
  Double_t fTsumwxy = 0;
};

#endif
