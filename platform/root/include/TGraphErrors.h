// TGraphErrors: a TGraph whose points carry symmetric errors ex[i] and ey[i]
// (0 unless set), drawn as error bars.
#ifndef ROOT_TGraphErrors
#define ROOT_TGraphErrors

#include <vector>

#include "TGraph.h"

class TGraphErrors : public TGraph {
 public:
  TGraphErrors() = default;
  // n points at (0, 0) with errors 0; n below 0 is taken as 0.
  explicit TGraphErrors(Int_t n);
  // n points copied from x and y, errors from ex and ey (0 where null).
  TGraphErrors(Int_t n, const Double_t* x, const Double_t* y, const Double_t* ex = nullptr,
               const Double_t* ey = nullptr);
  TGraphErrors(Int_t n, const Float_t* x, const Float_t* y, const Float_t* ex = nullptr,
               const Float_t* ey = nullptr);
  TGraphErrors(TGraphErrors const&) = default;
  TGraphErrors& operator=(TGraphErrors const&) = default;

  const char* ClassName() const override { return "TGraphErrors"; }
  // Sets the errors of point i, growing the graph (new point at (0, 0)) when
  // i >= GetN(); i < 0 is ignored.
  virtual void SetPointError(Int_t i, Double_t ex, Double_t ey);
  // The errors of point i, or -1 when there is no point i.
  Double_t GetErrorX(Int_t i) const;
  Double_t GetErrorY(Int_t i) const;
  // The error arrays, GetN() values each, writable; valid until the point
  // count changes.
  Double_t* GetEX() { return fEX.data(); }
  Double_t* GetEY() { return fEY.data(); }
  const Double_t* GetEX() const { return fEX.data(); }
  const Double_t* GetEY() const { return fEY.data(); }
  // Resizes to n points (new points at (0, 0) with errors 0).
  void Set(Int_t n) override;

  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 private:
  template <class T>
  void CopyErrors(Int_t n, const T* ex, const T* ey);

  std::vector<Double_t> fEX;
  std::vector<Double_t> fEY;
};

#endif
