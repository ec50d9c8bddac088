// TF1 and TH1::Fit: parameters, limits and fixing; chi-square fits of a known
// Gaussian and of a known two-peak spectrum recovering their parameters; the
// exact chi-square and NDF of a fit; ranges, options and stored functions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "TCanvas.h"
#include "TF1.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TList.h"
#include "TROOT.h"

namespace {

// The parameters are height, mean and sigma. Sigma enters only squared, so its sign has no effect,
// but it must not be zero when the function is evaluated.
double gaussian(double* x, double* p) {
  double u = (x[0] - p[1]) / p[2];
  return p[0] * std::exp(-0.5 * u * u);
}

// Parameters 0 to 2 describe the first peak and 3 to 5 the second, each as height, mean and sigma.
double twoPeaks(double* x, double* p) {
  double u = (x[0] - p[1]) / p[2];
  double v = (x[0] - p[4]) / p[5];
  return p[0] * std::exp(-0.5 * u * u) + p[3] * std::exp(-0.5 * v * v);
}

// Counts over first to last, both included; bin 1 is the first bin of the axis. The tests use it
// for the expected number of fit points, because empty bins do not enter the chi-square.
int nonEmptyBins(TH1 const& h, int first, int last) {
  int n = 0;
  for (int bin = first; bin <= last; ++bin) n += h.GetBinContent(bin) != 0 ? 1 : 0;
  return n;
}

class FitTest : public ::testing::Test {
 protected:
  // gROOT is shared by the whole process, so batch mode is set again before each test.
  void SetUp() override { gROOT->SetBatch(kTRUE); }
};

TEST(TF1, ParametersNamesAndEvaluation) {
  TF1 f("g", gaussian, -5, 5, 3);
  f.SetParNames("Constant", "Mean", "Sigma");
  // With height 2, mean 1 and sigma 0.5, x = 1 is the peak, and x = 1.5 lies one sigma away,
  // giving 2 * exp(-0.5).
  f.SetParameters(2, 1, 0.5);
  EXPECT_DOUBLE_EQ(f.Eval(1), 2);
  EXPECT_DOUBLE_EQ(f(1.5), 2 * std::exp(-0.5));
  EXPECT_EQ(f.GetParNumber("Sigma"), 2);
  EXPECT_DOUBLE_EQ(f.GetParameter("Mean"), 1);
  f.SetParameter("Mean", 3);
  EXPECT_DOUBLE_EQ(f.GetParameter(1), 3);
  EXPECT_STREQ(f.GetParName(0), "Constant");
  f.SetParameter(7, 1.0);  // out of range: reported, ignored
  EXPECT_EQ(f.GetNpar(), 3);
  double x = 3;
  const double other[3] = {4, 3, 1};
  // The given parameters peak at x = 3 with height 4. The stored ones also peak there but would
  // give 2, so the result shows which set was used.
  EXPECT_DOUBLE_EQ(f.EvalPar(&x, other), 4);
}

TEST(TF1, ElevenValueSetterFillsOnlyTheParametersThatExist) {
  TF1 f(
      "fitfun", [](double*, double* p) { return p[6]; }, -1000, 50, 7);
  // Nonzero values first, so that the zeros below are seen to be written. The second call passes
  // four values more than the function has parameters.
  f.SetParameters(1, 2, 3, 4, 5, 6, 7);
  f.SetParameters(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(f.GetParameter(i), 0) << i;
}

TEST(TF1, FixAndLimitsFollowRootConventions) {
  TF1 f("f", gaussian, 0, 1, 3);
  f.SetParLimits(0, 0, 10);
  EXPECT_FALSE(f.IsFixed(0));
  f.FixParameter(1, 2.5);
  // Zero is the special case for a fixed value: limits of 0 and 0 mean no limits, as the end of
  // this test shows, so a parameter fixed at zero must still be told apart from a free one.
  f.FixParameter(2, 0);
  EXPECT_TRUE(f.IsFixed(1));
  EXPECT_TRUE(f.IsFixed(2));
  EXPECT_DOUBLE_EQ(f.GetParameter(1), 2.5);
  EXPECT_EQ(f.GetNumberFreeParameters(), 1);
  f.ReleaseParameter(1);
  EXPECT_FALSE(f.IsFixed(1));
  // Starting from 1 proves that the zeros come from GetParLimits.
  double lo = 1, hi = 1;
  f.GetParLimits(1, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
}

// The scale belongs to the object, so a correct value shows that the member function was called on
// that very instance: 2 * 3 * 5 = 30.
struct Model {
  double scale;
  double value(double* x, double* p) { return scale * p[0] * x[0]; }
};

TEST(TF1, MemberFunctionsAndLambdasAreFunctions) {
  Model model{2};
  TF1 member("m", &model, &Model::value, 0, 1, 1, "Model", "value");
  member.SetParameter(0, 3);
  EXPECT_DOUBLE_EQ(member.Eval(5), 30);
  double offset = 1.5;
  TF1 lambda(
      "l", [offset](double* x, double* p) { return x[0] + p[0] + offset; }, 0, 1, 1);
  lambda.SetParameter(0, 1);
  EXPECT_DOUBLE_EQ(lambda.Eval(2), 4.5);
}

TEST_F(FitTest, RecoversAKnownGaussian) {
  TH1F h("h", "h", 70, -2, 5);
  // A fixed seed repeats the same random sequence on every run, so the tolerances in units of the
  // fitted error do not fail by chance from one run to the next.
  std::mt19937 rng(12345);
  std::normal_distribution<double> normal(1.5, 0.8);
  const int n = 20000;
  for (int i = 0; i < n; ++i) h.Fill(normal(rng));
  TF1 f("g", gaussian, -2, 5, 3);
  f.SetParameters(100, 0, 2);
  ASSERT_EQ(h.Fit(&f, "QBM"), 0);
  // A normal density times entries times bin width gives the height: 20000 * 0.1 / (2.507 * 0.8),
  // about 997.
  const double expectedConstant = n * h.GetBinWidth(1) / (std::sqrt(2 * M_PI) * 0.8);
  EXPECT_NEAR(f.GetParameter(1), 1.5, 4 * f.GetParError(1));
  EXPECT_NEAR(f.GetParameter(2), 0.8, 4 * f.GetParError(2));
  EXPECT_NEAR(f.GetParameter(0), expectedConstant, 4 * f.GetParError(0));
  // Errors as a chi-square fit gives them: about sigma/sqrt(n) for the mean.
  EXPECT_NEAR(f.GetParError(1), 0.8 / std::sqrt(n), 0.3 * 0.8 / std::sqrt(n));
  // All three parameters are free, so each takes one degree of freedom.
  EXPECT_EQ(f.GetNDF(), nonEmptyBins(h, 1, 70) - 3);
  EXPECT_EQ(f.GetNumberFitPoints(), nonEmptyBins(h, 1, 70));
  // A model that fits has a chi-square per degree of freedom near 1. Much less would mean errors
  // that are too large, much more a poor fit.
  EXPECT_GT(f.GetChisquare() / f.GetNDF(), 0.5);
  EXPECT_LT(f.GetChisquare() / f.GetNDF(), 2.0);
  EXPECT_GT(f.GetProb(), 1e-4);
}

TEST_F(FitTest, RecoversAKnownTwoPeakSpectrum) {
  // A pedestal and a single-photoelectron peak, as in a charge spectrum.
  TH1I h("ser", "ser", 150, -50, 250);
  std::mt19937 rng(777);
  std::normal_distribution<double> pedestal(0, 6), peak(80, 25);
  for (int i = 0; i < 30000; ++i) h.Fill(pedestal(rng));
  for (int i = 0; i < 10000; ++i) h.Fill(peak(rng));
  TF1 f("two", twoPeaks, -50, 250, 6);
  f.SetParNames("A0", "m0", "s0", "A1", "m1", "s1");
  f.SetParameters(h.GetMaximum(), 1, 10, h.GetMaximum() / 10, 60, 20);
  // The limits keep both sigmas above zero, where the model would divide by zero, and keep the
  // second mean at 20 or more, away from the pedestal at 0.
  f.SetParLimits(2, 1, 20);
  f.SetParLimits(4, 20, 200);
  f.SetParLimits(5, 5, 60);
  ASSERT_EQ(h.Fit(&f, "QBM"), 0);
  const double width = h.GetBinWidth(1);
  // Heights follow from entries, bin width 2 and sigma: about 3989 for the pedestal and 319 for
  // the peak.
  const double truth[6] = {30000 * width / (std::sqrt(2 * M_PI) * 6),  0,  6,
                           10000 * width / (std::sqrt(2 * M_PI) * 25), 80, 25};
  for (int i = 0; i < 6; ++i) {
    // The small constant keeps the tolerance above zero even if an error came back as zero, which
    // the next check reports.
    EXPECT_NEAR(f.GetParameter(i), truth[i], 5 * f.GetParError(i) + 1e-9) << f.GetParName(i);
    EXPECT_GT(f.GetParError(i), 0) << f.GetParName(i);
  }
  EXPECT_EQ(f.GetNDF(), nonEmptyBins(h, 1, 150) - 6);
  EXPECT_LT(f.GetChisquare() / f.GetNDF(), 2.0);
}

TEST_F(FitTest, ChiSquareAndNdfAreExact) {
  // A constant fitted to contents 4, 9, 16, (empty), 25 with errors sqrt(content):
  // c = n / sum(1/y), chi2 = sum (c - y)^2 / y, the empty bin left out.
  TH1F h("h", "h", 5, 0, 5);
  // The sum of 1/y is about 0.4636, so the constant is 4 / 0.4636 = 8.628, the chi-square about
  // 19.49 and the error about 1.469.
  const double contents[5] = {4, 9, 16, 0, 25};
  for (int bin = 1; bin <= 5; ++bin) h.SetBinContent(bin, contents[bin - 1]);
  TF1 c(
      "c", [](double*, double* p) { return p[0]; }, 0, 5, 1);
  c.SetParameter(0, 1);
  ASSERT_EQ(h.Fit(&c, "Q0"), 0);
  double inverse = 0;
  for (double y : contents) inverse += y > 0 ? 1 / y : 0;
  const double best = 4 / inverse;
  double chi2 = 0;
  for (double y : contents) chi2 += y > 0 ? (best - y) * (best - y) / y : 0;
  EXPECT_NEAR(c.GetParameter(0), best, 1e-6);
  EXPECT_NEAR(c.GetChisquare(), chi2, 1e-6);
  // Four filled bins minus one parameter.
  EXPECT_EQ(c.GetNDF(), 3);
  EXPECT_NEAR(c.GetParError(0), 1 / std::sqrt(inverse), 1e-6);
}

// One call of Fit and the number of bins it should use. Equal lo and hi, here 0 and 0, stand for
// no range given.
struct RangeCase {
  const char* what;
  const char* option;
  double lo, hi;
  int points;
};

TEST_F(FitTest, FitRangeSelectsBinsByTheirCentre) {
  TH1F h("h", "h", 10, 0, 10);
  // The centre of a bin is bin - 0.5, so the contents lie exactly on 10.5 + x. The slope is
  // therefore 1 whichever bins are selected.
  for (int bin = 1; bin <= 10; ++bin) h.SetBinContent(bin, 10 + bin);
  TF1 line(
      "line", [](double* x, double* p) { return p[0] + p[1] * x[0]; }, 2, 6, 2);
  const RangeCase cases[] = {
      {"whole axis", "Q0", 0, 0, 10},
      {"centres 2.5 to 5.5", "Q0", 2, 6, 4},
      {"centre on the edge counts", "Q0", 2.5, 5.5, 4},
      {"function range with R", "Q0R", 0, 0, 4},
  };
  for (auto const& c : cases) {
    // Reset for each case, so that no fit starts from the solution of the one before.
    line.SetParameters(1, 1);
    ASSERT_EQ(h.Fit(&line, c.option, "", c.lo, c.hi), 0) << c.what;
    EXPECT_EQ(line.GetNumberFitPoints(), c.points) << c.what;
    EXPECT_EQ(line.GetNDF(), c.points - 2) << c.what;
    EXPECT_NEAR(line.GetParameter(1), 1, 1e-6) << c.what;
  }
  // Bins 1 to 3, set on the axis; the call below passes no range of its own.
  h.GetXaxis()->SetRange(1, 3);  // a user range limits the fit too
  ASSERT_EQ(h.Fit(&line, "Q0"), 0);
  EXPECT_EQ(line.GetNumberFitPoints(), 3);
}

TEST_F(FitTest, LimitsAreHonouredAndFixedParametersStay) {
  TH1F h("h", "h", 60, -3, 3);
  std::mt19937 rng(99);
  std::normal_distribution<double> normal(0.2, 0.8);
  for (int i = 0; i < 5000; ++i) h.Fill(normal(rng));
  TF1 f("g", gaussian, -3, 3, 3);
  // The starting sigma lies inside the limits set next.
  f.SetParameters(100, 0, 0.3);
  f.SetParLimits(2, 0.2, 0.5);  // the data want 0.8
  ASSERT_EQ(h.Fit(&f, "Q0"), 0);
  EXPECT_GE(f.GetParameter(2), 0.2);
  EXPECT_LE(f.GetParameter(2), 0.5);
  // The minimum lies beyond the upper limit, so the fit should end up against it and not somewhere
  // inside.
  EXPECT_NEAR(f.GetParameter(2), 0.5, 0.01);

  // Limits of 0 and 0 remove the earlier ones, so sigma can now grow past 0.5.
  f.SetParLimits(2, 0, 0);
  f.FixParameter(1, 1.0);
  f.SetParameter(2, 1);
  ASSERT_EQ(h.Fit(&f, "Q0"), 0);
  // The data centre on 0.2, so a mean still at 1.0 was really held. A fixed parameter has no error
  // and takes no degree of freedom, which leaves two free ones.
  EXPECT_DOUBLE_EQ(f.GetParameter(1), 1.0);
  EXPECT_EQ(f.GetParError(1), 0);
  EXPECT_EQ(f.GetNDF(), nonEmptyBins(h, 1, 60) - 2);
}

TEST_F(FitTest, OptionWGivesEveryNonEmptyBinErrorOne) {
  TH1F h("h", "h", 4, 0, 4);
  const double contents[4] = {1, 100, 0, 3};
  for (int bin = 1; bin <= 4; ++bin) h.SetBinContent(bin, contents[bin - 1]);
  TF1 c(
      "c", [](double*, double* p) { return p[0]; }, 0, 4, 1);
  ASSERT_EQ(h.Fit(&c, "Q0W"), 0);
  // With errors of sqrt(content) the result would be about 2.23, pulled towards the small
  // contents, so this value tells the two weightings apart.
  EXPECT_NEAR(c.GetParameter(0), 104.0 / 3, 1e-6);  // the plain mean of 1, 100, 3
  EXPECT_EQ(c.GetNDF(), 2);
}

TEST_F(FitTest, NothingToFitOrUnsupportedOptionsReturnMinusOne) {
  TH1F empty("e", "e", 10, 0, 10);
  TF1 f("g", gaussian, 0, 10, 3);
  f.SetParameters(1, 2, 3);
  EXPECT_EQ(empty.Fit(&f, "Q0"), -1);
  EXPECT_EQ(empty.Fit(nullptr, "Q0"), -1);
  // One entry gives the histogram data, so the next refusal is due to the option and not to an
  // empty histogram.
  empty.Fill(5);
  EXPECT_EQ(empty.Fit(&f, "Q0L"), -1);  // likelihood fits are not offered
  // A refused fit leaves the parameters as they were and stores no function.
  EXPECT_DOUBLE_EQ(f.GetParameter(2), 3);
  EXPECT_EQ(empty.GetFunction("g"), nullptr);
}

TEST_F(FitTest, ThrowingModelEndsTheFitWithAFailure) {
  TH1F h("h", "h", 10, 0, 10);
  // Ten entries in each bin, so every bin takes part in the fit, including those whose centres
  // make the model throw, from 5.5 upwards.
  for (int i = 0; i < 100; ++i) h.Fill(i % 10 + 0.5);
  TF1 bad(
      "bad",
      [](double* x, double*) -> double {
        if (x[0] > 5) throw std::runtime_error("out of domain");
        return 1;
      },
      0, 10, 1);
  // The exception must not leave Fit; it becomes a status that differs from the -1 of a fit that
  // is refused.
  EXPECT_EQ(h.Fit(&bad, "Q0"), 5);
}

TEST_F(FitTest, FitStoresACopyOfTheFunctionAndDrawsTheHistogram) {
  // Created before the fit, so that it is the current pad when the histogram is drawn.
  TCanvas canvas("fitcanvas", "", 1);
  TH1F h("h", "h", 20, 0, 20);
  std::mt19937 rng(5);
  std::normal_distribution<double> normal(10, 2);
  for (int i = 0; i < 400; ++i) h.Fill(normal(rng));
  TF1 f("g", gaussian, 0, 20, 3);
  f.SetParameters(50, 9, 3);
  ASSERT_EQ(h.Fit(&f, "Q", "", 5, 15), 0);
  TF1* stored = h.GetFunction("g");
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &f);
  EXPECT_DOUBLE_EQ(stored->GetParameter(1), f.GetParameter(1));
  // The copy carries the range of this fit, while f itself was defined on 0 to 20.
  EXPECT_DOUBLE_EQ(stored->GetXmin(), 5);
  EXPECT_DOUBLE_EQ(stored->GetXmax(), 15);
  EXPECT_EQ(canvas.GetListOfPrimitives()->FindObject(&h), &h);  // drawn on the current pad
  ASSERT_EQ(h.Fit(&f, "Q"), 0);                                 // replaces the stored function
  EXPECT_EQ(h.GetListOfFunctions()->GetSize(), 1);
  ASSERT_EQ(h.Fit(&f, "Q+"), 0);  // adds one
  EXPECT_EQ(h.GetListOfFunctions()->GetSize(), 2);
  // A second histogram, since h is already on the canvas and could not show that N prevents
  // drawing.
  TH1F other("o", "o", 20, 0, 20);
  for (int i = 0; i < 40; ++i) other.Fill(i % 20 + 0.5);
  ASSERT_EQ(other.Fit(&f, "QN"), 0);  // neither stored nor drawn
  EXPECT_EQ(other.GetListOfFunctions()->GetSize(), 0);
  EXPECT_EQ(canvas.GetListOfPrimitives()->FindObject(&other), nullptr);
}

}  // namespace
