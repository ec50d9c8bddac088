// fitChiSquare: least-squares fit of a model m(x; p) to points (x, y, error),
// minimising chi² = Σ ((m(x) − y) / error)² with GSL's trust-region
// Levenberg–Marquardt solver (central-difference Jacobian). Bounded parameters
// are fitted through the transformation p = lo + (hi − lo)(sin q + 1)/2, so the
// limits always hold; fixed parameters keep their value. Parameter errors are
// the square roots of the covariance diagonal (J^T J)^-1, carried back through
// the transformation. Callers guarantee every error is > 0.
#ifndef tarn_rootlayer_ChiSquareFit_hh
#define tarn_rootlayer_ChiSquareFit_hh

#include <functional>
#include <string>
#include <vector>

namespace tarn::rootlayer {

struct FitPoint {
  double x;
  double y;
  double error;
};

struct FitParameter {
  double value;
  double lower = 0;
  double upper = 0;
  bool fixed = false;
  bool bounded = false;
};

struct FitSettings {
  int maxIterations = 500;
  // Run the solver a second time from the minimum found (option "M").
  bool improve = false;
};

struct FitResult {
  // 0 converged, 4 out of iterations, 5 other solver failure, -1 not fitted
  // (see `message`).
  int status = -1;
  std::vector<double> values;
  std::vector<double> errors;
  double chi2 = 0;
  int points = 0;
  int freeParameters = 0;
  std::string message;
};

// The model: m(x, p) with p holding every parameter (fixed ones included).
using FitModel = std::function<double(double x, const double* params)>;

// Fits `model` to `points`. A model value that is not finite counts as a very
// large residual, steering the solver away from it.
FitResult fitChiSquare(std::vector<FitPoint> const& points,
                       std::vector<FitParameter> const& parameters, FitModel const& model,
                       FitSettings const& settings = {});

}  // namespace tarn::rootlayer

#endif
