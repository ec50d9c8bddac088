// Histogram semantics the monitors rely on: ROOT's bin numbering, entries and
// statistics, SetBinContent, scaling, resets, integer bins, and the ROOT 5
// axis extension of kCanRebin histograms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TF1.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TList.h"
#include "TROOT.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Bins include their lower edge and exclude their upper one, so 0 is in bin 1 and 10 is already
// overflow. The largest double below 10 still belongs to bin 10. The ten bins and two flow cells
// make 12 cells.
TEST(TH1, BinNumberingFollowsRoot) {
  TH1F h("h", "h", 10, 0, 10);
  struct Case {
    double x;
    int bin;
  };
  const Case cases[] = {{-1, 0},    {-1e-12, 0}, {0, 1},     {0.999, 1},
                        {1, 2},     {9.999, 10}, {10, 11},   {1e30, 11},
                        {-kInf, 0}, {kInf, 11},  {kNaN, 11}, {std::nextafter(10.0, 0.0), 10}};
  for (auto const& c : cases) EXPECT_EQ(h.FindFixBin(c.x), c.bin) << "x=" << c.x;
  EXPECT_EQ(h.GetNbinsX(), 10);
  EXPECT_EQ(h.GetNcells(), 12);
  struct Edge {
    int bin;
    double low, center, width;
  };
  // The flow bins report edges as if the axis went on with the same width: bin 0 starts at -1 and
  // bin 11 at 10.
  const Edge edges[] = {{0, -1, -0.5, 1}, {1, 0, 0.5, 1}, {10, 9, 9.5, 1}, {11, 10, 10.5, 1}};
  for (auto const& e : edges) {
    EXPECT_DOUBLE_EQ(h.GetBinLowEdge(e.bin), e.low) << e.bin;
    EXPECT_DOUBLE_EQ(h.GetBinCenter(e.bin), e.center) << e.bin;
    EXPECT_DOUBLE_EQ(h.GetBinWidth(e.bin), e.width) << e.bin;
  }
}

// Unit bins starting at -0.5 are centred on the integers, so value v lands in bin v + 1, and 65535
// in the last one, 65536.
TEST(TH1, EveryPossibleAdcValueHasItsOwnBin) {
  TH1F h("v1724 counts", "channel counts for v1724", 65536, -0.5, 65535.5);
  EXPECT_EQ(h.Fill(0), 1);
  EXPECT_EQ(h.Fill(65535), 65536);
  EXPECT_EQ(h.Fill(1234), 1235);
  EXPECT_EQ(h.GetBinContent(65537), 0);  // no 16-bit value reaches the overflow
  EXPECT_DOUBLE_EQ(h.GetBinCenter(1235), 1234);
}

// A fill outside the axis returns -1, yet it counts as an entry and its weight goes to a flow bin.
// Only the statistics leave it out.
TEST(TH1, FillCountsEntriesAndKeepsStatisticsInRange) {
  TH1F h("h", "h", 10, 0, 10);
  struct Fill {
    double x, w;
    int bin;
  };
  const Fill fills[] = {{2.5, 1, 3}, {7.5, 3, 8}, {-4, 2, -1}, {12, 5, -1}, {2.5, 0.5, 3}};
  for (auto const& f : fills) EXPECT_EQ(h.Fill(f.x, f.w), f.bin) << f.x;
  EXPECT_EQ(h.GetEntries(), 5);
  EXPECT_FLOAT_EQ(h.GetBinContent(0), 2);
  EXPECT_FLOAT_EQ(h.GetBinContent(11), 5);
  EXPECT_FLOAT_EQ(h.GetBinContent(3), 1.5);
  // Mean and RMS over the in-range fills only: x 2.5 (w 1.5) and 7.5 (w 3).
  const double mean = (1.5 * 2.5 + 3 * 7.5) / 4.5;
  const double rms = std::sqrt((1.5 * 2.5 * 2.5 + 3 * 7.5 * 7.5) / 4.5 - mean * mean);
  EXPECT_DOUBLE_EQ(h.GetMean(), mean);
  EXPECT_DOUBLE_EQ(h.GetRMS(), rms);
  // The flows are excluded: 1.5 + 3 = 4.5, although weights totalling 11.5 were filled.
  EXPECT_DOUBLE_EQ(h.GetSumOfWeights(), 4.5);
}

TEST(TH1, StatisticsUseTheFillValueNotTheBinCentre) {
  // ROOT keeps sums of the filled x: the mean is exact, not binned.
  TH1F h("h", "h", 4, 0, 4);
  // Both values fall into bin 1, whose centre is 0.5. Statistics taken from the bins would give
  // mean 0.5 and RMS 0.
  h.Fill(0.1);
  h.Fill(0.3);
  EXPECT_DOUBLE_EQ(h.GetMean(), 0.2);
  EXPECT_NEAR(h.GetRMS(), 0.1, 1e-12);
}

// The contents keep the sign, but the mean is (2 * 1.5 + 2 * 3.5) / 4 = 2.5. Signed weights would
// sum to zero and leave nothing to divide by.
TEST(TH1, NegativeWeightsCountWithTheirMagnitudeInStatistics) {
  TH1F h("h", "h", 10, 0, 10);
  h.Fill(1.5, -2);
  h.Fill(3.5, 2);
  EXPECT_FLOAT_EQ(h.GetBinContent(2), -2);
  EXPECT_DOUBLE_EQ(h.GetMean(), 2.5);  // as ROOT 5: |w| weighs the statistics
}

TEST(TH1, SetBinContentCountsAnEntryAndRecomputesStatisticsFromBins) {
  TH1F h("h", "h", 10, 0, 10);
  h.Fill(0.2);  // kept sums say mean 0.2 ...
  h.SetBinContent(3, 4);
  h.SetBinContent(5, 4);
  // ... but SetBinContent resets them: mean and RMS now come from the bins.
  EXPECT_EQ(h.GetEntries(), 3);
  // The fill at 0.2 now counts at its bin centre 0.5, next to contents of 4 at 2.5 and at 4.5:
  // 28.5 / 9, about 3.17.
  const double mean = (1 * 0.5 + 4 * 2.5 + 4 * 4.5) / 9;
  EXPECT_DOUBLE_EQ(h.GetMean(), mean);
  EXPECT_NEAR(h.GetRMS(), std::sqrt((0.25 + 4 * 6.25 + 4 * 20.25) / 9 - mean * mean), 1e-12);
  h.SetBinContent(99, 7);  // outside: ignored, but counted as ROOT does
  EXPECT_EQ(h.GetEntries(), 4);
  EXPECT_FLOAT_EQ(h.GetBinContent(99), h.GetBinContent(11));  // reading clamps to the overflow
}

TEST(TH1, UserRangeOnTheXAxisLimitsStatisticsMaximumAndIntegral) {
  TH1F h("h", "h", 10, 0, 10);
  // Bin n gets weight n, so the expected sums below are plain sums of bin numbers.
  for (int i = 0; i < 10; ++i) h.Fill(i + 0.5, i + 1);
  // The upper limit 4.5 lies inside bin 5, which is therefore selected whole. The integral is 3 +
  // 4 + 5 = 12.
  h.GetXaxis()->SetRangeUser(2, 4.5);  // bins 3..5
  EXPECT_EQ(h.GetXaxis()->GetFirst(), 3);
  EXPECT_EQ(h.GetXaxis()->GetLast(), 5);
  EXPECT_DOUBLE_EQ(h.GetMean(), (3 * 2.5 + 4 * 3.5 + 5 * 4.5) / 12);
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 5);
  EXPECT_DOUBLE_EQ(h.Integral(), 12);
  h.GetXaxis()->UnZoom();
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 10);
  // Without the zoom all ten bins count again: 1 + 2 + ... + 10 = 55.
  EXPECT_DOUBLE_EQ(h.Integral(), 55);
}

TEST(TH1, YAxisRangeOfA1DHistogramFixesItsMinimumAndMaximum) {
  TH1F h("h", "h", 10, 0, 10);
  h.Fill(3.5, 7);
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 7);
  EXPECT_EQ(h.GetMaximumBin(), 4);
  // In one dimension the y axis has no bins to select, so its range is kept as the fixed minimum
  // and maximum of the contents.
  h.GetYaxis()->SetRangeUser(0, 12);
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 12);  // as ROOT: the fixed value from now on
  EXPECT_DOUBLE_EQ(h.GetMinimum(), 0);
  EXPECT_EQ(h.GetMaximumBin(), 4);  // the bin search still looks at contents
  // Called without an argument, SetMaximum drops the fixed value, and the maximum comes from the
  // contents again.
  h.SetMaximum();
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 7);
}

// The value 3 lands in bin 4 and 41 in bin 42. Dividing by the 1000 counts of bin 42 turns 250
// into 0.25, while the mean stays at 41750 / 1250 = 33.4.
TEST(TH1, ScaleMultipliesContentsAndErrorsKeepingEntriesAndMean) {
  TH1F h("occupancy", "occupancy", 42, -0.5, 41.5);
  for (int i = 0; i < 250; ++i) h.Fill(3);
  for (int i = 0; i < 1000; ++i) h.Fill(41);
  const double mean = h.GetMean();
  h.Scale(1.0 / h.GetBinContent(42));
  EXPECT_FLOAT_EQ(h.GetBinContent(4), 0.25);
  EXPECT_FLOAT_EQ(h.GetBinContent(42), 1);
  EXPECT_NEAR(h.GetBinError(4), std::sqrt(250.0) / 1000, 1e-9);  // errors scale too
  EXPECT_EQ(h.GetEntries(), 1250);
  EXPECT_DOUBLE_EQ(h.GetMean(), mean);
  // Emptying bin 42 leaves only bin 4, whose centre is 3.
  h.SetBinContent(42, 0);
  EXPECT_FLOAT_EQ(h.GetBinContent(42), 0);
  EXPECT_DOUBLE_EQ(h.GetMean(), 3);  // recomputed from the remaining bins
}

// Each bin is 2 wide, so a content of 6 becomes 3.
TEST(TH1, ScaleWidthDividesByTheBinWidth) {
  TH1F h("h", "h", 4, 0, 8);
  h.Fill(1, 6);
  h.Scale(1, "width");
  EXPECT_FLOAT_EQ(h.GetBinContent(1), 3);
}

TEST(TH1, ResetClearsContentsStatisticsAndFitFunctions) {
  gROOT->SetBatch(kTRUE);
  TH1F h("h", "h", 10, 0, 10);
  // Fills bins 6, 7 and 8 with 34, 33 and 33 entries, enough non-empty bins for fitting a
  // constant.
  for (int i = 0; i < 100; ++i) h.Fill(5 + (i % 3));
  TF1 line(
      "line", [](double*, double* p) { return p[0]; }, 0, 10, 1);
  line.SetParameter(0, 30);
  // With N the fit leaves nothing in the histogram. The second fit, without N, stores the function
  // that GetFunction then has to find, so that its removal by Reset can be tested.
  ASSERT_EQ(h.Fit(&line, "Q0N"), 0);
  ASSERT_EQ(h.Fit(&line, "Q0"), 0);
  ASSERT_NE(h.GetFunction("line"), nullptr);
  h.GetYaxis()->SetRangeUser(0, 50);
  h.Reset();
  EXPECT_EQ(h.GetEntries(), 0);
  EXPECT_EQ(h.GetMean(), 0);
  EXPECT_FLOAT_EQ(h.GetBinContent(6), 0);
  EXPECT_EQ(h.GetFunction("line"), nullptr);
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 50);  // kept without option "M"
  // Option M also drops the fixed limits, so the maximum falls to that of the empty bins.
  h.Reset("M");
  EXPECT_DOUBLE_EQ(h.GetMaximum(), 0);
}

TEST(TH1, ErrorsAreSqrtContentUnlessSumw2IsKept) {
  TH1F h("h", "h", 10, 0, 10);
  h.Fill(1.5, 4);
  EXPECT_DOUBLE_EQ(h.GetBinError(2), 2);
  // Sumw2 starts from the present contents as squared errors: the 4 already in the bin counts as
  // 4, not 16. The next fill adds 3 * 3 = 9, giving sqrt(13).
  h.Sumw2();
  h.Fill(1.5, 3);
  EXPECT_DOUBLE_EQ(h.GetBinError(2), std::sqrt(4.0 + 9.0));
  h.SetBinError(2, 0.5);
  EXPECT_DOUBLE_EQ(h.GetBinError(2), 0.5);
}

TEST(TH1I, WeightsAreTruncatedAndContentsSaturate) {
  TH1I h("h", "h", 4, 0, 4);
  // Each weight is truncated before it is added: 2.7 gives 2 and -0.9 gives 0. Truncating the sum
  // 1.8 would give 1.
  h.Fill(0.5, 2.7);
  h.Fill(0.5, -0.9);
  EXPECT_EQ(h.GetBinContent(1), 2);
  struct Case {
    double content, stored;
  };
  // Saturation is symmetric: the lowest stored value is -2147483647, one above the smallest 32-bit
  // integer. NaN becomes 0, and -7.9 is cut towards zero.
  const Case cases[] = {
      {3e9, 2147483647}, {-3e9, -2147483647}, {kNaN, 0}, {-7.9, -7}, {kInf, 2147483647}};
  for (auto const& c : cases) {
    h.SetBinContent(2, c.content);
    EXPECT_EQ(h.GetBinContent(2), c.stored) << c.content;
  }
  // Starts one below the limit: the first fill reaches it and the second must leave it there
  // instead of wrapping round.
  h.SetBinContent(3, 2147483646);
  h.Fill(2.5);
  h.Fill(2.5);
  EXPECT_EQ(h.GetBinContent(3), 2147483647);
}

// ROOT splits the title at semicolons into the histogram, x axis and y axis titles.
TEST(TH1, TitleWithSemicolonsSetsAxisTitles) {
  TH1F h("h", "Charge spectrum;charge [ADC];events", 10, 0, 1);
  EXPECT_STREQ(h.GetTitle(), "Charge spectrum");
  EXPECT_STREQ(h.GetXaxis()->GetTitle(), "charge [ADC]");
  EXPECT_STREQ(h.GetYaxis()->GetTitle(), "events");
}

TEST(TH1, ZeroOrNegativeBinCountBecomesOneBin) {
  // The single bin that replaces the count of 0 spans the whole range from 0 to 1.
  TH1F h("h", "h", 0, 0, 1);
  EXPECT_EQ(h.GetNbinsX(), 1);
  EXPECT_EQ(h.Fill(0.5), 1);
}

// kCanRebin: the range doubles (bins merged in pairs, count kept) until the
// value fits.
struct ExtensionCase {
  const char* what;
  double fill;
  double xmin, xmax;
  std::vector<float> contents;  // bins 1..N after the fill
};

TEST(TH1, CanRebinDoublesTheRangeUntilTheValueFits) {
  // Each case starts with one fill in each of eight unit bins. The upper edge is exclusive, so
  // filling 8 doubles the range to 0..16: the pairs merge to 2, 2, 2, 2 and the 8 opens bin 5. For
  // 40 the range grows to 0..64 with bins 8 wide: the old fills all land in bin 1 and 40 in bin 6.
  // For -1 the lower edge moves to -8, and the value lands in bin 4, from -2 to 0.
  const ExtensionCase cases[] = {
      {"inside: nothing changes", 3.5, 0, 8, {1, 1, 1, 2, 1, 1, 1, 1}},
      {"just above: range doubles once", 8, 0, 16, {2, 2, 2, 2, 1, 0, 0, 0}},
      {"far above: doubles three times", 40, 0, 64, {8, 0, 0, 0, 0, 1, 0, 0}},
      {"below: extends downwards", -1, -8, 8, {0, 0, 0, 1, 2, 2, 2, 2}},
  };
  for (auto const& c : cases) {
    TH1F h("h", "h", 8, 0, 8);
    h.SetBit(TH1::kCanRebin);
    for (int i = 0; i < 8; ++i) h.Fill(i + 0.5);
    h.Fill(c.fill);
    EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmin(), c.xmin) << c.what;
    EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmax(), c.xmax) << c.what;
    ASSERT_EQ(h.GetNbinsX(), 8) << c.what;
    for (int bin = 1; bin <= 8; ++bin)
      EXPECT_FLOAT_EQ(h.GetBinContent(bin), c.contents[bin - 1]) << c.what << " bin " << bin;
    // Merging bins is not a fill: eight fills and the extending one make nine entries, and none
    // may end up in a flow bin.
    EXPECT_EQ(h.GetEntries(), 9) << c.what;
    EXPECT_FLOAT_EQ(h.GetBinContent(0) + h.GetBinContent(9), 0) << c.what;
  }
}

// Only -180 is out of range. The range of width 100 doubles twice downwards, and the 200 bins grow
// from 0.5 to 2 wide. The mean must still be the exact -244.5 / 5 = -48.9, which the bin centres
// could not give.
TEST(TH1, CanRebinKeepsTheMeanOfTheFills) {
  TH1I h("Ser0", "Ser", 200, -50, 50);
  h.SetBit(TH1::kCanRebin);
  const double charges[] = {-12, 3, -180, -75.5, 20};
  double sum = 0;
  for (double q : charges) {
    h.Fill(q);
    sum += q;
  }
  EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmin(), -350);  // -50 -> -150 -> -350
  EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmax(), 50);
  EXPECT_EQ(h.GetNbinsX(), 200);
  EXPECT_DOUBLE_EQ(h.GetMean(), sum / 5);
  EXPECT_DOUBLE_EQ(h.Integral(), 5);
}

TEST(TH1, NonFiniteValuesDoNotExtendTheAxis) {
  TH1F h("h", "h", 4, 0, 4);
  h.SetBit(TH1::kCanRebin);
  // Infinity has to come before NaN here, because NaN clears the bit and the later fills would
  // then no longer try to extend the axis.
  h.Fill(kInf);  // cannot be reached by doubling: overflow
  EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmax(), 4);
  EXPECT_FLOAT_EQ(h.GetBinContent(5), 1);
  EXPECT_TRUE(h.TestBit(TH1::kCanRebin));
  h.Fill(kNaN);  // NaN clears the bit, as in ROOT
  EXPECT_FALSE(h.TestBit(TH1::kCanRebin));
  EXPECT_FLOAT_EQ(h.GetBinContent(5), 2);
  // With the bit gone, a finite value that doubling could have reached goes to the overflow, and
  // the axis still ends at 4.
  h.Fill(10);
  EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmax(), 4);
}

TEST(TH1, WithoutCanRebinOutOfRangeValuesGoToTheFlows) {
  TH1F h("h", "h", 4, 0, 4);
  h.Fill(-1);
  h.Fill(100);
  EXPECT_DOUBLE_EQ(h.GetXaxis()->GetXmax(), 4);
  EXPECT_FLOAT_EQ(h.GetBinContent(0), 1);
  EXPECT_FLOAT_EQ(h.GetBinContent(5), 1);
}

TEST(TH1, CopyIsIndependentAndKeepsFunctions) {
  TH1F h("h", "h", 10, 0, 10);
  h.Fill(2.5, 3);
  TH1F copy(h);
  copy.Fill(2.5);
  EXPECT_FLOAT_EQ(h.GetBinContent(3), 3);
  EXPECT_FLOAT_EQ(copy.GetBinContent(3), 4);
  // The axis must point to the histogram that holds it. A plain memberwise copy would leave it
  // pointing at h.
  EXPECT_EQ(copy.GetXaxis()->GetParent(), &copy);
}

}  // namespace
