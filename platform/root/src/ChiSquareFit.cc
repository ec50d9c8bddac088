/*
 * Fits the free parameters with GSL, which sees only an unbounded vector of internal values.
 * fitChiSquare packs the start values into that vector, solve runs the driver, and the driver
 * calls residuals, which unpacks each trial vector through Problem before calling the model.
 * Afterwards the final position is unpacked the same way, and the errors are scaled back to the
 * caller's units. Failures come back in the result's status and message.
 */
#include "ChiSquareFit.hh"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace tarn::rootlayer {

namespace {

// Residual given to the solver where the model is not a finite number.
constexpr double kPenaltyResidual = 1e12;
// Keeps a bounded start value off the exact limit, where the sine
// transformation has zero slope and the parameter could not move.
constexpr double kEdgeMargin = 0.999;

// The sine covers -1 to 1, so the result stays between the limits: with 0 and 10, internal 0 gives
// 5.
double toExternal(FitParameter const& p, double internal) {
  if (!p.bounded) return internal;
  return p.lower + (p.upper - p.lower) * 0.5 * (std::sin(internal) + 1.0);
}

// Inverse of toExternal, for start values. The width is a divisor, so the limits must differ. With
// 0 and 10, a start of 10 gives u = 1, is clamped to 0.999 and really starts at 9.995; a start
// outside the limits is pulled in likewise.
double toInternal(FitParameter const& p, double external) {
  if (!p.bounded) return external;
  double u = 2.0 * (external - p.lower) / (p.upper - p.lower) - 1.0;
  return std::asin(std::clamp(u, -kEdgeMargin, kEdgeMargin));
}

// Derivative of toExternal, used to turn an internal error into an external one.
double slope(FitParameter const& p, double internal) {
  if (!p.bounded) return 1.0;
  return (p.upper - p.lower) * 0.5 * std::cos(internal);
}

// What residuals needs, passed through GSL as a void pointer. It holds references, so the caller's
// arguments must outlive the fit.
struct Problem {
  std::vector<FitPoint> const& points;
  std::vector<FitParameter> const& parameters;
  FitModel const& model;
  std::vector<int> freeIndex;  // internal position -> parameter index
  // Every parameter in the caller's order; setExternal overwrites only the free ones, so fixed
  // ones keep their start value.
  std::vector<double> external;
  std::string modelError;  // what the model threw, if it did

  void setExternal(gsl_vector const* q) {
    for (std::size_t k = 0; k < freeIndex.size(); ++k) {
      int i = freeIndex[k];
      external[i] = toExternal(parameters[i], gsl_vector_get(q, k));
    }
  }
};

int residuals(gsl_vector const* q, void* data, gsl_vector* f) {
  auto& problem = *static_cast<Problem*>(data);
  problem.setExternal(q);
  try {
    for (std::size_t i = 0; i < problem.points.size(); ++i) {
      FitPoint const& pt = problem.points[i];
      // A model value of 12 against y = 10 with error 0.5 gives 4, which adds 16 to chi-square.
      double r = (problem.model(pt.x, problem.external.data()) - pt.y) / pt.error;
      gsl_vector_set(f, i, std::isfinite(r) ? r : kPenaltyResidual);
    }
  } catch (std::exception const& e) {
    // Exceptions must not cross the solver's C frames: stop the fit instead.
    problem.modelError = e.what();
    return GSL_EFAILED;
  } catch (...) {
    problem.modelError = "unknown exception";
    return GSL_EFAILED;
  }
  return GSL_SUCCESS;
}

struct WorkspaceDeleter {
  void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
};
struct VectorDeleter {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct MatrixDeleter {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};

// Restores GSL's error handler when leaving the fit.
class QuietGsl {
 public:
  // GSL's default handler aborts the program on an error; with it off, failures arrive as return
  // codes and null pointers.
  QuietGsl() : previous_(gsl_set_error_handler_off()) {}
  ~QuietGsl() { gsl_set_error_handler(previous_); }
  // A copy would restore the handler a second time.
  QuietGsl(QuietGsl const&) = delete;
  QuietGsl& operator=(QuietGsl const&) = delete;

 private:
  gsl_error_handler_t* previous_;
};

int solve(gsl_multifit_nlinear_workspace* w, gsl_vector const* start, gsl_multifit_nlinear_fdf* fdf,
          int maxIter) {
  const double xtol = 1e-10, gtol = 1e-10, ftol = 1e-12;
  // Init already evaluates the residuals at the start point, so a model that throws there fails
  // here.
  if (gsl_multifit_nlinear_init(start, fdf, w) != GSL_SUCCESS) return GSL_EFAILED;
  int info = 0;
  int status = gsl_multifit_nlinear_driver(maxIter, xtol, gtol, ftol, nullptr, nullptr, &info, w);
  // No step could lower chi-square even at the first iteration: the start
  // already is the minimum (the driver reports this as out of iterations).
  if (status == GSL_EMAXITER && info == GSL_ENOPROG) return GSL_SUCCESS;
  return status;
}

int statusOf(int gslStatus) {
  // No further progress possible means the minimum is reached to the
  // function's own precision.
  if (gslStatus == GSL_SUCCESS || gslStatus == GSL_ENOPROG) return 0;
  if (gslStatus == GSL_EMAXITER) return 4;
  return 5;
}

}  // namespace

FitResult fitChiSquare(std::vector<FitPoint> const& points,
                       std::vector<FitParameter> const& parameters, FitModel const& model,
                       FitSettings const& settings) {
  FitResult result;
  Problem problem{points, parameters, model, {}, {}, {}};
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    problem.external.push_back(parameters[i].value);
    // Maps solver positions to parameters: with the second of three fixed, freeIndex is {0, 2}.
    if (!parameters[i].fixed) problem.freeIndex.push_back(static_cast<int>(i));
  }
  const std::size_t n = points.size(), p = problem.freeIndex.size();
  result.points = static_cast<int>(n);
  result.freeParameters = static_cast<int>(p);
  // Set before the early returns, so even an unfitted result carries the start values and zero
  // errors, with status still -1.
  result.values = problem.external;
  result.errors.assign(parameters.size(), 0.0);
  if (n == 0) {
    result.message = "Fit data is empty";
    return result;
  }
  // The solver needs at least as many points as free parameters.
  if (p == 0 || n < p) {
    result.message = p == 0 ? "no free parameter" : "fewer fit points than free parameters";
    return result;
  }

  // Has to precede the allocations, or a failed one would abort before the null check. Declared
  // first, it is also destroyed last, after the GSL objects are freed.
  QuietGsl quiet;
  gsl_multifit_nlinear_parameters fdfParams = gsl_multifit_nlinear_default_parameters();
  fdfParams.fdtype = GSL_MULTIFIT_NLINEAR_CTRDIFF;
  fdfParams.h_df = 1e-5;
  std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceDeleter> w(
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &fdfParams, n, p));
  std::unique_ptr<gsl_vector, VectorDeleter> start(gsl_vector_alloc(p));
  std::unique_ptr<gsl_matrix, MatrixDeleter> covar(gsl_matrix_alloc(p, p));
  if (!w || !start || !covar) {
    result.status = 5;
    result.message = "cannot allocate the solver";
    return result;
  }
  for (std::size_t k = 0; k < p; ++k) {
    int i = problem.freeIndex[k];
    gsl_vector_set(start.get(), k, toInternal(parameters[i], parameters[i].value));
  }
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = residuals;
  // Without a derivative function GSL builds the Jacobian from differences of residuals, using the
  // fdtype and step set above.
  fdf.df = nullptr;
  fdf.fvv = nullptr;
  fdf.n = n;
  fdf.p = p;
  fdf.params = &problem;

  int gslStatus = solve(w.get(), start.get(), &fdf, settings.maxIterations);
  if (settings.improve && statusOf(gslStatus) == 0) {
    // The position is already internal, so it needs no conversion. It is copied out because init
    // writes the workspace's own position.
    gsl_vector_memcpy(start.get(), gsl_multifit_nlinear_position(w.get()));
    gslStatus = solve(w.get(), start.get(), &fdf, settings.maxIterations);
  }
  result.status = statusOf(gslStatus);
  if (!problem.modelError.empty()) {
    result.status = 5;
    result.message = "the model function threw: " + problem.modelError;
  }

  gsl_vector* q = gsl_multifit_nlinear_position(w.get());
  // The last model call may have been for a rejected step or a difference, so external is set
  // again from the final position.
  problem.setExternal(q);
  result.values = problem.external;
  gsl_vector* f = gsl_multifit_nlinear_residual(w.get());
  double chi2 = 0;
  // The residuals are already divided by the errors, so their dot product is chi-square: 1 and -2
  // give 5.
  gsl_blas_ddot(f, f, &chi2);
  result.chi2 = chi2;
  // If this fails, the errors stay at zero, as they do for fixed parameters.
  if (gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w.get()), 0.0, covar.get()) ==
      GSL_SUCCESS) {
    for (std::size_t k = 0; k < p; ++k) {
      int i = problem.freeIndex[k];
      double qk = gsl_vector_get(q, k);
      double var = gsl_matrix_get(covar.get(), k, k);
      // With limits 0 and 10 at internal 0 the slope is 5, so a variance of 0.04 gives 5 * 0.2 =
      // 1. The max keeps a slightly negative variance out of the square root.
      result.errors[i] = std::fabs(slope(parameters[i], qk)) * std::sqrt(std::max(var, 0.0));
    }
  }
  // Finite residuals can still overflow when squared, and such a sum must not count as converged.
  if (!std::isfinite(chi2) && result.status == 0) result.status = 5;
  return result;
}

}  // namespace tarn::rootlayer
