// TH1::Fit: a chi-square fit of a TF1 to the histogram's bins, as ROOT does it.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "ChiSquareFit.hh"
#include "Messages.hh"
#include "TF1.h"
#include "TH1.h"
#include "TList.h"
#include "TVirtualPad.h"

namespace {

using tarn::rootlayer::FitParameter;
using tarn::rootlayer::FitPoint;
using tarn::rootlayer::FitResult;

// Holds the parsed option string of Fit. With every flag left false, a successful fit is printed,
// stored with the histogram and drawn.
struct FitOptions {
  bool quiet = false;
  bool verbose = false;
  bool improve = false;
  bool useFunctionRange = false;
  bool errorsOne = false;
  bool noStore = false;
  bool noGraph = false;
  bool add = false;
  // Collects the refused letters in the order typed. A non-empty string makes Fit return -1 before
  // it reads a bin.
  std::string unsupported;
};

// Treats a null option as an empty string and ignores case, so "q0+" sets quiet, noGraph and add.
// The cast to unsigned char is needed because std::toupper is undefined for negative char values.
FitOptions parseOptions(Option_t* option) {
  FitOptions opt;
  std::string s = option ? option : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char c : s) {
    switch (c) {
      case 'Q':
        opt.quiet = true;
        break;
      case 'V':
        opt.verbose = true;
        break;
      case 'B':
        break;  // limits are always honoured
      case 'M':
        opt.improve = true;
        break;
      case 'R':
        opt.useFunctionRange = true;
        break;
      case 'W':
        opt.errorsOne = true;
        break;
      case 'N':
        opt.noStore = opt.noGraph = true;
        break;
      case '0':
        opt.noGraph = true;
        break;
      case '+':
        opt.add = true;
        break;
      case 'S':
      case 'E':
      case 'C':
      case 'F':
      case 'G':
      case 'H':
      case 'U':
      case ' ':
        break;
      // Likelihood and bin-integral fits would give a different answer: refuse.
      case 'L':
      case 'I':
      case 'P':
        opt.unsupported += c;
        break;
      default:
        break;
    }
  }
  return opt;
}

// Turns the function's parameters into the solver's form, in index order, so that values and
// errors come back under the same indices.
std::vector<FitParameter> parametersOf(TF1 const& f) {
  std::vector<FitParameter> params;
  for (Int_t i = 0; i < f.GetNpar(); ++i) {
    FitParameter p;
    p.value = f.GetParameter(i);
    f.GetParLimits(i, p.lower, p.upper);
    p.fixed = f.IsFixed(i);
    // Limits count only when lower < upper, so a pair such as (0, 0) leaves the parameter free. A
    // fixed parameter is not marked as bounded, whatever its limits.
    p.bounded = !p.fixed && p.lower < p.upper;
    params.push_back(p);
  }
  return params;
}

// Reads values and errors by parameter index, so both must hold at least GetNpar() numbers. Ten
// points with two free parameters print an NDf of 8.
void printResult(TF1 const& f, FitResult const& r) {
  std::printf("****************************************\n");
  std::printf("Minimizer is GSL / Levenberg-Marquardt\n");
  std::printf("Chi2                      = %12.6g\n", r.chi2);
  std::printf("NDf                       = %12d\n", r.points - r.freeParameters);
  std::printf("Status                    = %12d\n", r.status);
  for (Int_t i = 0; i < f.GetNpar(); ++i) {
    std::printf("%-25s = %12.6g   +/-   %-12.6g%s\n", f.GetParName(i), r.values[i], r.errors[i],
                f.IsFixed(i) ? " (fixed)" : "");
  }
  std::fflush(stdout);
}

}  // namespace

// Returns -1 when nothing was fitted, otherwise the solver's status. The results are written into
// f1 only after the -1 check.
Int_t TH1::Fit(TF1* f1, Option_t* option, Option_t* goption, Double_t xmin, Double_t xmax) {
  const std::string where = std::string(ClassName()) + "::Fit";
  if (f1 == nullptr) {
    tarn::rootlayer::printError(where, "function may not be null pointer");
    return -1;
  }
  const FitOptions opt = parseOptions(option);
  if (!opt.unsupported.empty()) {
    tarn::rootlayer::printError(
        where, "fit options \"" + opt.unsupported + "\" are not supported; nothing fitted");
    return -1;
  }
  // Option R replaces the caller's xmin and xmax with the function's own range.
  if (opt.useFunctionRange) f1->GetRange(xmin, xmax);
  // An empty or reversed interval, such as 0 and 0, means no range cut.
  const bool useRange = xmin < xmax;

  std::vector<FitPoint> points;
  // The axis's selected bins bound the loop, so a zoomed x axis narrows the fit as well.
  const Int_t first = fXaxis.GetFirst(), last = fXaxis.GetLast();
  for (Int_t bin = first; bin <= last; ++bin) {
    Double_t x = fXaxis.GetBinCenter(bin);
    // The bin centre decides, with both ends included: for unit bins starting at 0, the range 2 to
    // 4 takes the centres 2.5 and 3.5.
    if (useRange && (x < xmin || x > xmax)) continue;
    Double_t y = GetBinContent(bin);
    Double_t e = GetBinError(bin);
    // With W each non-empty bin gets error 1 and so equal weight. Without it, the test !(e > 0)
    // drops NaN errors as well as zero ones.
    if (opt.errorsOne) {
      if (y == 0) continue;
      e = 1;
    } else if (!(e > 0)) {
      continue;  // empty bins carry no information in a chi-square fit
    }
    points.push_back({x, y, e});
  }

  tarn::rootlayer::FitSettings settings;
  settings.improve = opt.improve;
  // The solver evaluates the function through EvalPar with its own trial values in p.
  const FitResult result = tarn::rootlayer::fitChiSquare(
      points, parametersOf(*f1), [f1](double x, const double* p) { return f1->EvalPar(&x, p); },
      settings);
  if (result.status == -1) {
    tarn::rootlayer::printError(
        where, result.message + " (function " + f1->GetName() + ", histogram " + fName + ")");
    return -1;
  }

  // A result other than -1 can still carry a message. It is printed, and the values are used all
  // the same.
  if (!result.message.empty()) tarn::rootlayer::printError(where, result.message);
  f1->SetParameters(result.values.data());
  f1->SetParErrors(result.errors.data());
  f1->SetChisquare(result.chi2);
  f1->SetNumberFitPoints(result.points);
  f1->SetNDF(result.points - result.freeParameters);
  // V wins over Q when both are given.
  if (!opt.quiet || opt.verbose) printResult(*f1, result);

  if (!opt.noStore) {
    if (!opt.add) fFunctions->Delete();
    auto* copy = new TF1(*f1);
    // The stored function covers the interval that was fitted, or the outer edges of the selected
    // bins when there was no range cut.
    if (useRange) {
      copy->SetRange(xmin, xmax);
    } else {
      copy->SetRange(fXaxis.GetBinLowEdge(first), fXaxis.GetBinUpEdge(last));
    }
    copy->SetBit(TF1::kNotDraw, opt.noGraph);
    fFunctions->Add(copy);
  }
  if (!opt.noGraph) {
    // A histogram already on the current pad only needs that pad marked for repainting; otherwise
    // it is drawn with goption.
    if (gPad != nullptr && gPad->FindObject(this) != nullptr) {
      gPad->Modified();
    } else {
      Draw(goption);
    }
  }
  return result.status;
}
