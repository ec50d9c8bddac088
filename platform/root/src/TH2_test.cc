// 2-D histograms: global bins with per-axis flows, statistics on both axes.
#include <gtest/gtest.h>

#include <cmath>

#include "TH2F.h"

namespace {

// A row has 42 cells, 40 bins and two flows. The point (42, 3500) overflows in x only: Fill
// returns -1, yet cell (41, 3501) holds its weight.
TEST(TH2, GlobalBinsHaveFlowsOnBothAxes) {
  TH2F h("mean", "Mean", 40, 0, 40, 4096, 0, 4096);
  struct Case {
    double x, y;
    int binx, biny;
  };
  const Case cases[] = {
      {0, 0, 1, 1}, {39.5, 4095.5, 40, 4096}, {42, 3500, 41, 3501}, {-1, 5000, 0, 4097}};
  for (auto const& c : cases) {
    int bin = h.Fill(c.x, c.y);
    int expected = c.binx + 42 * c.biny;
    EXPECT_EQ(h.FindFixBin(c.x, c.y), expected) << c.x << "," << c.y;
    bool inside = c.binx >= 1 && c.binx <= 40 && c.biny >= 1 && c.biny <= 4096;
    EXPECT_EQ(bin, inside ? expected : -1);
    EXPECT_FLOAT_EQ(h.GetBinContent(c.binx, c.biny), 1);
  }
  EXPECT_EQ(h.GetNcells(), 42 * 4098);
  EXPECT_EQ(h.GetEntries(), 4);
}

TEST(TH2, StatisticsOnBothAxes) {
  TH2F h("sigma", "Sigma", 40, 0, 40, 1024, 0, 3);
  h.Fill(3, 1.0);
  h.Fill(5, 2.0, 3);
  h.Fill(45, 1.0);  // x overflow: not in the statistics
  // The weights 1 and 3 sum to 4, giving means of 18 / 4 = 4.5 in x and 7 / 4 = 1.75 in y. The y
  // variance is 13 / 4 - 49 / 16 = 0.1875. Two points always lie on one line, here a rising one,
  // hence the correlation of 1.
  EXPECT_DOUBLE_EQ(h.GetMean(1), (3 + 15) / 4.0);
  EXPECT_DOUBLE_EQ(h.GetMean(2), (1 + 6) / 4.0);
  EXPECT_NEAR(h.GetRMS(2), std::sqrt((1 + 12) / 4.0 - 49 / 16.0), 1e-12);
  EXPECT_DOUBLE_EQ(h.GetCorrelationFactor(), 1.0);
  EXPECT_EQ(h.Fill(2.0), -1);  // a 2-D histogram needs (x, y)
}

TEST(TH2, StatisticsBoxCanBeSwitchedOff) {
  TH2F h("h", "h", 2, 0, 2, 2, 0, 2);
  // The bit has the opposite sense of the argument: it is set while the box is off.
  h.SetStats(kFALSE);
  EXPECT_TRUE(h.TestBit(TH1::kNoStats));
  h.SetStats(kTRUE);
  EXPECT_FALSE(h.TestBit(TH1::kNoStats));
}

TEST(TH2, ResetAndScaleCoverAllCells) {
  TH2F h("h", "h", 2, 0, 2, 2, 0, 2);
  h.Fill(0.5, 1.5, 2);
  h.Scale(3);
  EXPECT_FLOAT_EQ(h.GetBinContent(1, 2), 6);
  // Scaling multiplies all sums alike, so the mean stays at 1.5.
  EXPECT_DOUBLE_EQ(h.GetMean(2), 1.5);
  h.Reset();
  EXPECT_FLOAT_EQ(h.GetBinContent(1, 2), 0);
  EXPECT_DOUBLE_EQ(h.GetMean(2), 0);
  EXPECT_EQ(h.GetEntries(), 0);
}

}  // namespace
