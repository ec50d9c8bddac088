/*
 * Wraps a compiled function of x and a parameter array as a ROOT function object, with names,
 * errors and limits for its parameters. The five parameter vectors get the same length, npar, at
 * construction and are then indexed together, which is why one range check, CheckIndex, serves
 * them all. Limits double as the mark for fixed parameters. For drawing, the function itself
 * cannot be sent, so StreamMembers writes its values at evenly spaced points.
 */
#include "TF1.h"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "JsonWriter.hh"
#include "Messages.hh"
#include "TVirtualPad.h"

using tarn::rootlayer::JsonWriter;

namespace {

// The number of arguments that SetParameters and SetParNames accept one by one.
constexpr int kMaxSetterValues = 11;

}  // namespace

TF1::TF1() : TAttLine(2, 1, 2) {}

// The other constructors that take a function delegate here. An empty function is allowed and
// evaluates to 0, and a negative npar counts as 0.
TF1::TF1(const char* name, Function f, Double_t xmin, Double_t xmax, Int_t npar, FunctionTag)
    : TNamed(name, name), TAttLine(2, 1, 2), fFunction(std::move(f)), fXmin(xmin), fXmax(xmax) {
  if (npar < 0) npar = 0;
  fParams.assign(npar, 0.0);
  fParErrors.assign(npar, 0.0);
  fParMin.assign(npar, 0.0);
  fParMax.assign(npar, 0.0);
  for (Int_t i = 0; i < npar; ++i) fParNames.push_back("p" + std::to_string(i));
}

TF1::TF1(const char* name, Double_t (*fcn)(Double_t*, Double_t*), Double_t xmin, Double_t xmax,
         Int_t npar)
    : TF1(name, fcn ? Function(fcn) : Function(), xmin, xmax, npar, FunctionTag{}) {}

TF1::TF1(const char* name, Double_t (*fcn)(const Double_t*, const Double_t*), Double_t xmin,
         Double_t xmax, Int_t npar)
    : TF1(name, fcn ? Function([fcn](Double_t* x, Double_t* p) { return fcn(x, p); }) : Function(),
          xmin, xmax, npar, FunctionTag{}) {}

TF1::TF1(TF1 const& other) = default;

TF1& TF1::operator=(TF1 const& other) = default;

TF1::~TF1() = default;

bool TF1::CheckIndex(Int_t ipar, const char* where) const {
  if (ipar >= 0 && ipar < GetNpar()) return true;
  tarn::rootlayer::printError(std::string("TF1::") + where,
                              "parameter " + std::to_string(ipar) + " out of range 0.." +
                                  std::to_string(GetNpar() - 1) + " of " + fName);
  return false;
}

Double_t TF1::Eval(Double_t x, Double_t y, Double_t z, Double_t t) const {
  if (!fFunction) return 0;
  Double_t xx[4] = {x, y, z, t};
  // The function receives a writable parameter array, so it gets a copy and cannot change fParams
  // through this const method.
  std::vector<Double_t> params = fParams;
  return fFunction(xx, params.data());
}

Double_t TF1::EvalPar(const Double_t* x, const Double_t* params) {
  if (!fFunction || x == nullptr) return 0;
  // Only the first coordinate is read from x; the other three are passed as 0.
  Double_t xx[4] = {x[0], 0, 0, 0};
  // Without parameters of its own the call works directly on fParams, so a function that writes to
  // its parameters changes the stored ones.
  if (params == nullptr) return fFunction(xx, fParams.data());
  // The caller's array must hold at least as many values as the function has parameters.
  std::vector<Double_t> p(params, params + fParams.size());
  return fFunction(xx, p.data());
}

Bool_t TF1::IsFixed(Int_t ipar) const {
  if (ipar < 0 || ipar >= GetNpar()) return false;
  Double_t lo = fParMin[ipar], hi = fParMax[ipar];
  // A parameter counts as fixed when neither limit is 0 and the lower one is not below the upper:
  // (5, 5) is fixed, (2, 5) is a normal range, and (0, 0), as set by ReleaseParameter, is free.
  return lo * hi != 0 && lo >= hi;
}

Int_t TF1::GetNumberFreeParameters() const {
  Int_t n = 0;
  for (Int_t i = 0; i < GetNpar(); ++i) n += IsFixed(i) ? 0 : 1;
  return n;
}

Double_t TF1::GetParameter(Int_t ipar) const {
  return CheckIndex(ipar, "GetParameter") ? fParams[ipar] : 0;
}

Double_t TF1::GetParameter(const char* name) const {
  Int_t i = GetParNumber(name);
  // An unknown name gives 0 without a message, unlike SetParameter by name, which reports it.
  return i < 0 ? 0 : fParams[i];
}

void TF1::GetParameters(Double_t* params) const {
  if (params != nullptr) std::copy(fParams.begin(), fParams.end(), params);
}

const char* TF1::GetParName(Int_t ipar) const {
  return CheckIndex(ipar, "GetParName") ? fParNames[ipar].c_str() : "";
}

Int_t TF1::GetParNumber(const char* name) const {
  if (name == nullptr) return -1;
  for (Int_t i = 0; i < GetNpar(); ++i) {
    // If two parameters share a name, the one with the lower index is found.
    if (fParNames[i] == name) return i;
  }
  return -1;
}

Double_t TF1::GetParError(Int_t ipar) const {
  return CheckIndex(ipar, "GetParError") ? fParErrors[ipar] : 0;
}

void TF1::GetParLimits(Int_t ipar, Double_t& parmin, Double_t& parmax) const {
  // Both results are set before the check, so they are defined even for a bad index.
  parmin = parmax = 0;
  if (!CheckIndex(ipar, "GetParLimits")) return;
  parmin = fParMin[ipar];
  parmax = fParMax[ipar];
}

void TF1::SetParameter(Int_t ipar, Double_t value) {
  if (CheckIndex(ipar, "SetParameter")) fParams[ipar] = value;
}

void TF1::SetParameter(const char* name, Double_t value) {
  Int_t i = GetParNumber(name);
  if (i < 0) {
    tarn::rootlayer::printError("TF1::SetParameter", std::string("no parameter named ") +
                                                         (name ? name : "") + " in " + fName);
    return;
  }
  fParams[i] = value;
}

void TF1::SetParameters(const Double_t* params) {
  // Reads one value for each parameter from the array, so a shorter one would be read past its
  // end.
  if (params != nullptr) std::copy(params, params + fParams.size(), fParams.begin());
}

void TF1::SetParameters(Double_t p0, Double_t p1, Double_t p2, Double_t p3, Double_t p4,
                        Double_t p5, Double_t p6, Double_t p7, Double_t p8, Double_t p9,
                        Double_t p10) {
  const Double_t values[kMaxSetterValues] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  // With 3 parameters, p3 to p10 are ignored; with 14, the parameters 11 to 13 keep their values.
  Int_t n = std::min(GetNpar(), kMaxSetterValues);
  for (Int_t i = 0; i < n; ++i) fParams[i] = values[i];
}

void TF1::SetParName(Int_t ipar, const char* name) {
  if (CheckIndex(ipar, "SetParName")) fParNames[ipar] = name ? name : "";
}

void TF1::SetParNames(const char* name0, const char* name1, const char* name2, const char* name3,
                      const char* name4, const char* name5, const char* name6, const char* name7,
                      const char* name8, const char* name9, const char* name10) {
  const char* names[kMaxSetterValues] = {name0, name1, name2, name3, name4, name5,
                                         name6, name7, name8, name9, name10};
  Int_t n = std::min(GetNpar(), kMaxSetterValues);
  // A null pointer gives the parameter an empty name and does not keep the old one.
  for (Int_t i = 0; i < n; ++i) fParNames[i] = names[i] ? names[i] : "";
}

void TF1::SetParError(Int_t ipar, Double_t error) {
  if (CheckIndex(ipar, "SetParError")) fParErrors[ipar] = error;
}

void TF1::SetParErrors(const Double_t* errors) {
  if (errors != nullptr) std::copy(errors, errors + fParErrors.size(), fParErrors.begin());
}

void TF1::SetParLimits(Int_t ipar, Double_t parmin, Double_t parmax) {
  if (!CheckIndex(ipar, "SetParLimits")) return;
  fParMin[ipar] = parmin;
  fParMax[ipar] = parmax;
}

void TF1::FixParameter(Int_t ipar, Double_t value) {
  if (!CheckIndex(ipar, "FixParameter")) return;
  fParams[ipar] = value;
  // Equal non-zero limits mark a fixed parameter.
  if (value != 0) {
    SetParLimits(ipar, value, value);
  } else {
    // Limits of (0, 0) would mean a free parameter, so a value of 0 is marked with (1, 1). The
    // value itself is in fParams, and these limits say nothing about it.
    SetParLimits(ipar, 1, 1);
  }
}

void TF1::ReleaseParameter(Int_t ipar) {
  // Earlier limits are not restored: a parameter limited to (2, 5), fixed and then released has no
  // limits.
  SetParLimits(ipar, 0, 0);
}

void TF1::SetRange(Double_t xmin, Double_t xmax) {
  fXmin = xmin;
  fXmax = xmax;
}

void TF1::GetRange(Double_t& xmin, Double_t& xmax) const {
  xmin = fXmin;
  xmax = fXmax;
}

void TF1::SetNpx(Int_t npx) {
  const Int_t minPoints = 4, maxPoints = 10000000;
  // The lower bound also keeps the step in StreamMembers from dividing by zero.
  fNpx = std::clamp(npx, minPoints, maxPoints);
}

Double_t TF1::GetProb() const {
  // The negated comparison turns away a NaN chi-square as well as a negative one.
  if (fNDF <= 0 || !(fChisquare >= 0)) return 0;
  // The upper tail of the chi-square distribution: the chance of a value at least this large. A
  // chi-square of 2 with 2 degrees of freedom gives exp(-1), about 0.37.
  return gsl_cdf_chisq_Q(fChisquare, fNDF);
}

void TF1::Draw(Option_t* option) {
  std::string opt = option ? option : "";
  // Lower case lets "SAME" and "same" both keep what is on the pad. The unsigned char matters
  // because tolower is undefined for negative values other than EOF.
  std::transform(opt.begin(), opt.end(), opt.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (gPad != nullptr && opt.find("same") == std::string::npos) gPad->Clear();
  AppendPad(option);
}

void TF1::StreamMembers(JsonWriter& out) const {
  TNamed::StreamMembers(out);
  StreamLine(out);
  StreamFill(out);
  StreamMarker(out);
  out.field("fXmin", fXmin);
  out.field("fXmax", fXmax);
  out.field("fNpar", GetNpar());
  out.field("fNdim", 1);
  out.field("fNpx", fNpx);
  out.field("fType", 1);  // a compiled function: drawn from the saved points
  out.field("fNpfits", fNpfits);
  out.field("fNDF", fNDF);
  out.field("fChisquare", fChisquare);
  out.field("fMinimum", fMinimum);
  out.field("fMaximum", fMaximum);
  out.array("fParErrors", fParErrors);
  out.array("fParMin", fParMin);
  out.array("fParMax", fParMax);
  // fSave: the function at fNpx+1 equidistant points, then xmin and xmax.
  out.key("fSave");
  out.beginArray();
  const Double_t dx = (fXmax - fXmin) / fNpx;
  // The inclusive end gives one point more than there are intervals: a range of 0 to 4 with fNpx 4
  // is evaluated at 0, 1, 2, 3 and 4.
  for (Int_t i = 0; i <= fNpx; ++i) {
    // Each point starts as NaN, which the writer puts out as null, so a throwing function still
    // leaves the array at its full length.
    Double_t y = std::numeric_limits<Double_t>::quiet_NaN();
    try {
      y = Eval(fXmin + dx * i);
    } catch (...) {
      // A function that throws is drawn with a gap there.
    }
    out.value(y);
  }
  out.value(fXmin);
  out.value(fXmax);
  out.endArray();
  out.emptyArray("fIntegral");
  out.emptyArray("fAlpha");
  out.emptyArray("fBeta");
  out.emptyArray("fGamma");
  out.key("fParent");
  out.null();
  out.key("fHistogram");
  out.null();
  out.key("fMethodCall");
  out.null();
  out.field("fNormalized", false);
  out.field("fNormIntegral", 0);
  out.key("fFormula");
  out.null();
  out.key("fParams");
  out.beginTyped("TF1Parameters");
  // Values and names are written as two parallel arrays, matched by position.
  out.array("fParameters", fParams);
  out.key("fParNames");
  out.beginArray();
  for (auto const& name : fParNames) out.value(name);
  out.endArray();
  out.endObject();
}
