// TF1: a 1-D function f(x; p) of npar parameters, from a C++ function
// double f(double* x, double* p) (or any callable of that form, or an object
// and member function), on a range [xmin, xmax]. Parameters have names,
// values, errors and limits: SetParLimits(i, lo, hi) with lo < hi bounds a
// parameter; FixParameter fixes it (stored as equal limits, as ROOT does);
// ReleaseParameter frees it again. Fits (TH1::Fit) set the errors, the
// chi-square, the number of fit points and the NDF.
#ifndef ROOT_TF1
#define ROOT_TF1

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "TAttFill.h"
#include "TAttLine.h"
#include "TAttMarker.h"
#include "TNamed.h"

class TH1;

class TF1 : public TNamed, public TAttLine, public TAttFill, public TAttMarker {
 public:
  using Function = std::function<Double_t(Double_t*, Double_t*)>;
  struct FunctionTag {};
  enum { kNotDraw = BIT(9) };

  TF1();
  TF1(const char* name, Double_t (*fcn)(Double_t*, Double_t*), Double_t xmin = 0, Double_t xmax = 1,
      Int_t npar = 0);
  TF1(const char* name, Double_t (*fcn)(const Double_t*, const Double_t*), Double_t xmin = 0,
      Double_t xmax = 1, Int_t npar = 0);
  // Any callable f(double* x, double* p) returning a number (lambdas, functors).
  template <class F,
            class = std::enable_if_t<std::is_invocable_r_v<Double_t, F&, Double_t*, Double_t*> &&
                                     !std::is_pointer_v<std::decay_t<F>>>>
  TF1(const char* name, F f, Double_t xmin, Double_t xmax, Int_t npar)
      : TF1(name, Function(std::move(f)), xmin, xmax, npar, FunctionTag{}) {}
  // An object and its member function double (T::*)(double* x, double* p).
  template <class PtrObj, class MemFn>
  TF1(const char* name, const PtrObj& p, MemFn memFn, Double_t xmin, Double_t xmax, Int_t npar,
      const char* className = nullptr, const char* methodName = nullptr)
      : TF1(name,
            Function([p, memFn](Double_t* x, Double_t* par) { return ((*p).*memFn)(x, par); }),
            xmin, xmax, npar, FunctionTag{}) {
    (void)className;
    (void)methodName;
  }
  TF1(TF1 const& other);
  TF1& operator=(TF1 const& other);
  ~TF1() override;

  const char* ClassName() const override { return "TF1"; }

  // f(x) with the current parameters; 0 for a function without a body.
  virtual Double_t Eval(Double_t x, Double_t y = 0, Double_t z = 0, Double_t t = 0) const;
  Double_t operator()(Double_t x, Double_t y = 0, Double_t z = 0, Double_t t = 0) const {
    return Eval(x, y, z, t);
  }
  // f(x[0]) with `params` (the current parameters when null).
  virtual Double_t EvalPar(const Double_t* x, const Double_t* params = nullptr);

  Int_t GetNpar() const { return static_cast<Int_t>(fParams.size()); }
  Int_t GetNdim() const { return 1; }
  // Parameters that a fit varies (neither fixed).
  Int_t GetNumberFreeParameters() const;
  Bool_t IsFixed(Int_t ipar) const;
  Double_t GetParameter(Int_t ipar) const;
  Double_t GetParameter(const char* name) const;
  // The parameter array, GetNpar() values, writable.
  Double_t* GetParameters() { return fParams.data(); }
  const Double_t* GetParameters() const { return fParams.data(); }
  void GetParameters(Double_t* params) const;
  const char* GetParName(Int_t ipar) const;
  // The index of the parameter named `name`, or -1.
  Int_t GetParNumber(const char* name) const;
  Double_t GetParError(Int_t ipar) const;
  const Double_t* GetParErrors() const { return fParErrors.data(); }
  void GetParLimits(Int_t ipar, Double_t& parmin, Double_t& parmax) const;

  // Setters ignore (with an error message) a parameter index out of range.
  virtual void SetParameter(Int_t ipar, Double_t value);
  virtual void SetParameter(const char* name, Double_t value);
  virtual void SetParameters(const Double_t* params);
  // Sets the first GetNpar() of the given values (at most 11).
  virtual void SetParameters(Double_t p0, Double_t p1 = 0, Double_t p2 = 0, Double_t p3 = 0,
                             Double_t p4 = 0, Double_t p5 = 0, Double_t p6 = 0, Double_t p7 = 0,
                             Double_t p8 = 0, Double_t p9 = 0, Double_t p10 = 0);
  virtual void SetParName(Int_t ipar, const char* name);
  virtual void SetParNames(const char* name0 = "p0", const char* name1 = "p1",
                           const char* name2 = "p2", const char* name3 = "p3",
                           const char* name4 = "p4", const char* name5 = "p5",
                           const char* name6 = "p6", const char* name7 = "p7",
                           const char* name8 = "p8", const char* name9 = "p9",
                           const char* name10 = "p10");
  virtual void SetParError(Int_t ipar, Double_t error);
  virtual void SetParErrors(const Double_t* errors);
  // parmin < parmax bounds the parameter; parmin >= parmax (both non-zero)
  // fixes it; 0, 0 removes the limits.
  virtual void SetParLimits(Int_t ipar, Double_t parmin, Double_t parmax);
  virtual void FixParameter(Int_t ipar, Double_t value);
  virtual void ReleaseParameter(Int_t ipar);

  virtual void SetRange(Double_t xmin, Double_t xmax);
  virtual void GetRange(Double_t& xmin, Double_t& xmax) const;
  Double_t GetXmin() const { return fXmin; }
  Double_t GetXmax() const { return fXmax; }
  // The number of points used to draw the function (at least 4).
  virtual void SetNpx(Int_t npx = 100);
  Int_t GetNpx() const { return fNpx; }

  Double_t GetChisquare() const { return fChisquare; }
  Int_t GetNDF() const { return fNDF; }
  Int_t GetNumberFitPoints() const { return fNpfits; }
  // The chi-square probability of the last fit; 0 when NDF <= 0.
  Double_t GetProb() const;
  void SetChisquare(Double_t chi2) { fChisquare = chi2; }
  void SetNDF(Int_t ndf) { fNDF = ndf; }
  void SetNumberFitPoints(Int_t npfits) { fNpfits = npfits; }

  // Draws onto the current pad; without "SAME" the pad is cleared first.
  void Draw(Option_t* option = "") override;

  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 private:
  TF1(const char* name, Function f, Double_t xmin, Double_t xmax, Int_t npar, FunctionTag);
  bool CheckIndex(Int_t ipar, const char* where) const;

  Function fFunction;
  Double_t fXmin = 0;
  Double_t fXmax = 1;
  Int_t fNpx = 100;
  Int_t fNpfits = 0;
  Int_t fNDF = 0;
  Double_t fChisquare = 0;
  Double_t fMinimum = -1111;
  Double_t fMaximum = -1111;
  std::vector<Double_t> fParams;
  std::vector<Double_t> fParErrors;
  std::vector<Double_t> fParMin;
  std::vector<Double_t> fParMax;
  std::vector<std::string> fParNames;
};

#endif
