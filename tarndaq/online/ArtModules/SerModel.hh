// SerModel: the single-photoelectron response model of a photomultiplier
// charge spectrum and the fit driver that fits it to a channel's histogram.
// The spectrum is a pedestal, Poisson-weighted photoelectron peaks (1 to 9)
// and an exponential tail, in the positive charge q = -x of the histogram
// variable x (pulses are negative). The model works in single precision and
// answers -1000 or -100 outside its valid region, which steers the fitter away.
// Header-only so that the monitor plug-in and its tests share one copy.
// Callers pass a live histogram and a seven-parameter TF1 built on f_.
#ifndef tarndaq_online_ArtModules_SerModel_hh
#define tarndaq_online_ArtModules_SerModel_hh

#include "TF1.h"
#include "TH1.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tarn {

struct SerModel {
  // Fits that fitter makes at most.
  static constexpr int kAttempts = 10;
  // Parameter slots of f_, in order.
  enum Par { lambda = 0, N, sb, mspe, sspe, tau, Pexp, npar };

  // The normal density at x of mean m and width s > 0.
  static float g_(float x, float m, float s) {
    float const d = x - m;
    return std::exp(-(d * d) / (2.0f * s * s)) / (2.5066283f * s);
  }

  // The Poisson probability of n >= 0 given mean lambda: e^-lambda, then
  // multiplied by lambda / i for i = 1 .. n in double precision.
  static float p_(float lambda, int n) {
    double r = std::exp(-static_cast<double>(lambda));
    for (int i = 1; i <= n; ++i) r *= static_cast<double>(lambda) / i;
    return static_cast<float>(r);
  }

  // An exponential tail of decay constant t > 0 smeared by a normal of width
  // s > 0, without the 1/t normalisation.
  static float e_(float x, float t, float s) {
    float const arg = (s * s - 2.0f * x * t) / (2.0f * t * t);
    return 0.5f * std::exp(arg) * (1.0f + std::erf((x * t / s - s) / (1.4142135f * t)));
  }

  // The model at the histogram value x[0] with the parameters p[0..6]
  // (lambda, N, sb, mspe, sspe, tau, Pexp): -1000 when a parameter is not
  // positive or the peak or tail widths are too large for the gain, -100
  // when the value is not a normal number.
  static double f_(double* x, double* p) {
    float const q = -static_cast<float>(x[0]);
    float par[npar];
    for (int i = 0; i < npar; ++i) {
      par[i] = static_cast<float>(p[i]);
      if (!(par[i] > 0)) return -1000;
    }
    if (par[sspe] > 0.5f * par[mspe] || par[tau] > par[mspe] / 2) return -1000;
    float const baseline = p_(par[lambda], 0) * g_(q, 0, par[sb]);
    float spe = 0;
    for (int j = 1; j <= 9; ++j) {
      float const width = std::sqrt(par[sb] * par[sb] + j * par[sspe] * par[sspe]);
      spe += p_(par[lambda], j) * g_(q, j * par[mspe], width);
    }
    float const expo = e_(q, par[tau], par[sb]);
    float const r = par[N] * (baseline + spe + par[Pexp] * expo);
    if (!std::isnormal(r)) return -100;
    return r;
  }

  // What fitter made of a histogram.
  struct Outcome {
    enum Kind { no_signal, fitted, not_fitted };
    Kind kind;
    float chi2ndf;       // reduced chi-square of the last fit; 0 without signal
    std::string reason;  // why there is no fit result (not_fitted)
  };

  // Fits f (built on f_) to h; the outcome holds the reduced chi-square of
  // the last fit. A histogram whose mean is above -2 holds no photoelectron
  // signal: f's parameters are set to 0 and the outcome is no_signal with 0.
  // A histogram with too few filled bins for a reduced chi-square of the
  // seven parameters is not fitted, and a fit the fitting layer refuses or
  // whose minimiser fails ends the fitting: both give not_fitted with the
  // reason, f's parameters then mean nothing. Otherwise f starts from fixed
  // values and limits scaled to h and is refitted (at most 10 fits in all)
  // while the gain sits near its upper limit, the peak width is implausible
  // for the gain (then restarted at 0.3 of the gain) or the reduced
  // chi-square is outside [0.6, 5]; an accepted fit draws h on the current
  // pad. f is left with the parameters of the last fit. Throws nothing.
  static Outcome fitter(TH1* h, TF1* f) {
    if (h->GetMean() > -2.0) {
      f->SetParameters(0., 0., 0., 0., 0., 0., 0., 0., 0., 0., 0.);
      return {Outcome::no_signal, 0, ""};
    }
    int const filled = filledBins(h);
    if (filled <= npar)
      return {Outcome::not_fitted, 0,
              std::to_string(filled) + " filled bins are too few for a fit of " +
                  std::to_string(npar) + " parameters (at least " + std::to_string(npar + 1) +
                  " are needed)"};
    startValues(h, f);
    float chi2ndf = 0;
    double const xlo = h->GetXaxis()->GetXmin(), xhi = h->GetXaxis()->GetXmax();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      int const status = h->Fit(f, "QBM", "", xlo, xhi);
      if (status != 0)
        return {Outcome::not_fitted, 0,
                status == -1 ? std::string("the fit was refused")
                             : "the minimiser failed (status " + std::to_string(status) + ")"};
      if (f->GetNDF() < 1) return {Outcome::not_fitted, 0, "the fit has no degrees of freedom"};
      chi2ndf = static_cast<float>(f->GetChisquare() / f->GetNDF());
      double lo = 0, hi = 0;
      f->GetParLimits(mspe, lo, hi);
      double const gain = f->GetParameter(mspe), width = f->GetParameter(sspe);
      if (gain >= 0.9 * hi) continue;
      if (width < gain / 5 || width > 0.4 * gain) {
        // The restart value is only for a further fit: after the last one
        // the parameters stay those that the reduced chi-square belongs to.
        if (attempt + 1 < kAttempts) f->SetParameter(sspe, 0.3 * gain);
        continue;
      }
      if (chi2ndf < 0.6f || chi2ndf > 5) continue;
      h->Draw("");
      break;
    }
    return {Outcome::fitted, chi2ndf, ""};
  }

 private:
  // Bins of h's axis range that a chi-square fit uses: those with an error.
  static int filledBins(TH1* h) {
    int n = 0;
    for (int bin = h->GetXaxis()->GetFirst(); bin <= h->GetXaxis()->GetLast(); ++bin)
      if (h->GetBinError(bin) > 0) ++n;
    return n;
  }

  // The start values and limits of a fit of h: the scale from the entries
  // times the bin width, the peak width from the histogram's RMS.
  static void startValues(TH1* h, TF1* f) {
    float const integral = static_cast<float>(h->GetEntries() * h->GetBinWidth(1));
    double const width = std::min(h->GetRMS(), 20.0);
    f->SetParameters(0.2, integral, 10, 80, width, 20, 0.01, 0, 0, 0, 0);
    f->SetParLimits(lambda, 0, 10);
    f->SetParLimits(N, 0.7 * integral, 1.2 * integral);
    f->SetParLimits(sb, 5, 15);
    f->SetParLimits(mspe, 20, 200);
    f->SetParLimits(tau, 2, 100);
  }
};

}  // namespace tarn

#endif
