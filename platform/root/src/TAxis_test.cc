// Which bin a value lands in: values on a bin edge belong to the bin that
// starts there, values just below it to the bin before, on equal-width axes
// (whose edges are not all exact in binary) and on axes of given edges, for
// FindFixBin, Fill and the edges the axis reports, in 1-D and 2-D histograms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TBufferJSON.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2F.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The largest double less than x, used to probe the last value that still belongs to the bin
// before an edge.
double below(double x) {
  return std::nextafter(x, -kInf);
}

// The bin of x among the edges the axis reports (bin b holds
// GetBinLowEdge(b) <= x < GetBinUpEdge(b)), found independently of FindFixBin.
int binByEdges(TAxis const& axis, double x) {
  // The lower edges of all bins plus the upper end make nbins + 1 entries, so the index of the
  // first edge above x is its bin number, counted from 1.
  std::vector<double> edges;
  for (int b = 1; b <= axis.GetNbins(); ++b) edges.push_back(axis.GetBinLowEdge(b));
  edges.push_back(axis.GetXmax());
  if (x < edges.front()) return 0;
  if (!(x < edges.back())) return axis.GetNbins() + 1;
  return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin());
}

// One axis to test. When edges is given it holds nbins + 1 values, and xmin and xmax are not used.
struct AxisCase {
  const char* what;
  int nbins;
  double xmin, xmax;
  std::vector<double> edges;  // given edges (empty: equal bins)
};

// The ranges mix widths that are exact in binary, such as 2 for 200 bins from -350 to 50, with
// widths such as 0.1 and 1/49 that are not, where a plain division can put an edge into the
// neighbouring bin.
const AxisCase kAxes[] = {
    {"single-photoelectron charge axis", 200, -350, 50, {}},
    {"tenths: edges not exact in binary", 10, 0, 1, {}},
    {"three bins of 0.1", 3, 0, 0.3, {}},
    {"49 bins of 1/49", 49, 0, 1, {}},
    {"spectrum axis", 400, -10000, 790000, {}},
    {"ADC counts", 4096, -0.5, 4095.5, {}},
    {"given edges", 5, 0, 0, {-3, -1, 0.1, 0.25, 1, 10}},
};

TH1F histogramOf(AxisCase const& c) {
  return c.edges.empty() ? TH1F("h", "", c.nbins, c.xmin, c.xmax)
                         : TH1F("h", "", c.nbins, c.edges.data());
}

TEST(TAxis, AValueOnAnEdgeBelongsToTheBinThatStartsThere) {
  for (AxisCase const& c : kAxes) {
    TH1F h = histogramOf(c);
    TAxis const& axis = *h.GetXaxis();
    const int n = axis.GetNbins();
    ASSERT_EQ(n, c.nbins) << c.what;
    // Runs one past the last bin, so the upper end of the axis is checked too, as the low edge of
    // the overflow bin.
    for (int b = 1; b <= n + 1; ++b) {
      const double edge = axis.GetBinLowEdge(b);
      SCOPED_TRACE(std::string(c.what) + ", low edge of bin " + std::to_string(b));
      EXPECT_EQ(axis.FindFixBin(edge), b);
      EXPECT_EQ(axis.FindFixBin(below(edge)), b - 1);
      EXPECT_EQ(axis.FindFixBin(std::nextafter(edge, kInf)), std::min(b, n + 1));
      EXPECT_EQ(h.FindFixBin(edge), b);
      // Fill returns the bin number for a value inside the axis and -1 for the overflow, although
      // the overflow content is still increased.
      EXPECT_EQ(h.Fill(edge), b <= n ? b : -1);
      if (b <= n) {
        EXPECT_DOUBLE_EQ(axis.GetBinUpEdge(b), axis.GetBinLowEdge(b + 1));
        // A centre lies well away from both edges, so the axis and the independent search must
        // agree on it without any help from edge correction.
        EXPECT_EQ(axis.FindFixBin(axis.GetBinCenter(b)), b);
        EXPECT_EQ(binByEdges(axis, axis.GetBinCenter(b)), b);
      }
    }
    // Every bin got its low edge, nothing landed in the underflow.
    for (int b = 1; b <= n; ++b) EXPECT_FLOAT_EQ(h.GetBinContent(b), 1) << c.what << " bin " << b;
    // An edge that slipped below the first bin would be counted here; the one fill outside the
    // bins, at the upper end, goes to the overflow instead.
    EXPECT_FLOAT_EQ(h.GetBinContent(0), 0) << c.what;
    // The axis ends.
    EXPECT_EQ(axis.FindFixBin(axis.GetXmin()), 1) << c.what;
    // One step of a double below the lower end is already underflow, while one step below the
    // upper end is still in the last bin.
    EXPECT_EQ(axis.FindFixBin(below(axis.GetXmin())), 0) << c.what;
    EXPECT_EQ(axis.FindFixBin(below(axis.GetXmax())), n) << c.what;
    EXPECT_EQ(axis.FindFixBin(axis.GetXmax()), n + 1) << c.what;
    EXPECT_EQ(axis.GetBinLowEdge(1), axis.GetXmin()) << c.what;
  }
}

TEST(TAxis, FindFixBinAgreesWithTheReportedEdgesEverywhere) {
  for (AxisCase const& c : kAxes) {
    TH1F h = histogramOf(c);
    TAxis const& axis = *h.GetXaxis();
    const double lo = axis.GetXmin(), hi = axis.GetXmax();
    const int steps = 7919;  // a prime: the values fall at every phase of the bins
    // Ten steps beyond either end bring the underflow and overflow bins into the comparison.
    for (int i = -10; i <= steps + 10; ++i) {
      const double x = lo + (hi - lo) * i / steps;
      // Testing the two neighbouring doubles as well catches a result that is off by a single
      // rounding step.
      for (double v : {below(x), x, std::nextafter(x, kInf)})
        ASSERT_EQ(axis.FindFixBin(v), binByEdges(axis, v)) << c.what << ", x = " << v;
    }
  }
}

TEST(TAxis, ExactEdgesOfTheChargeAxis) {
  // 200 bins of 2 from -350 to 50: every even value is an exact edge.
  TH1F h("ser", "", 200, -350, 50);
  struct Case {
    double x;
    int bin;
  };
  // For -122 the whole bins below it number 200 * 228 / 400 = 114, so it opens bin 115, while the
  // double just below it closes bin 114. The odd value -121 is the centre of bin 115.
  const Case cases[] = {{-350, 1},   {-348, 2},        {-122, 115}, {below(-122), 114},
                        {-121, 115}, {-2, 175},        {0, 176},    {below(0), 175},
                        {48, 200},   {below(50), 200}, {50, 201},   {below(-350), 0},
                        {-1e300, 0}, {kInf, 201},      {-kInf, 0}};
  for (Case const& c : cases) {
    EXPECT_EQ(h.FindFixBin(c.x), c.bin) << "x = " << c.x;
    // The bin test comes first, so -1e300 and the infinities never reach the cast to long, which
    // could not hold them. What is left are the even whole numbers, the ones that are edges here.
    if (c.bin >= 1 && c.bin <= 200 && c.x == std::floor(c.x) && static_cast<long>(c.x) % 2 == 0) {
      EXPECT_DOUBLE_EQ(h.GetBinLowEdge(c.bin), c.x);
    }
  }
  for (int k = 0; k <= 200; ++k)
    EXPECT_EQ(h.FindFixBin(-350.0 + 2 * k), k + 1) << "edge " << -350 + 2 * k;
}

TEST(TAxis, GivenEdgesGiveWidthsCentresAndFlows) {
  const double edges[] = {-3, -1, 0.1, 0.25, 1, 10};
  TH1I h("v", "", 5, edges);
  TAxis const& axis = *h.GetXaxis();
  EXPECT_TRUE(axis.IsVariableBinSize());
  EXPECT_EQ(axis.GetXmin(), -3);
  EXPECT_EQ(axis.GetXmax(), 10);
  struct Case {
    int bin;
    double low, up, width, center;
  };
  // Bins 0 and 6 are the flows, which borrow the width of their neighbour: bin 0 reaches from -3 -
  // 2 = -5 to -3, and bin 6 from 10 to 10 + 9 = 19.
  const Case cases[] = {{0, -5, -3, 2, -4},
                        {1, -3, -1, 2, -2},
                        {2, -1, 0.1, 1.1, -0.45},
                        {5, 1, 10, 9, 5.5},
                        {6, 10, 19, 9, 14.5}};
  for (Case const& c : cases) {
    EXPECT_DOUBLE_EQ(axis.GetBinLowEdge(c.bin), c.low) << c.bin;
    EXPECT_DOUBLE_EQ(axis.GetBinUpEdge(c.bin), c.up) << c.bin;
    EXPECT_DOUBLE_EQ(axis.GetBinWidth(c.bin), c.width) << c.bin;
    EXPECT_DOUBLE_EQ(axis.GetBinCenter(c.bin), c.center) << c.bin;
  }
  // JSROOT draws the bins from the edges in fXbins.
  const std::string json = TBufferJSON::ToJSON(&h);
  EXPECT_NE(json.find("\"fXbins\":[-3,-1,0.1,0.25,1,10]"), std::string::npos) << json;
  // An axis of given edges is not extended: the value goes to the overflow.
  h.SetBit(TH1::kCanRebin);
  // The value 25 is past the last edge, 10; the limit must stay and the overflow, bin 6 of 5 bins,
  // takes the entry.
  EXPECT_EQ(h.Fill(25), -1);
  EXPECT_EQ(axis.GetXmax(), 10);
  EXPECT_EQ(h.GetBinContent(6), 1);
  // Re-made with equal bins, the axis forgets the edges.
  TH1F copy("c", "", 5, edges);
  copy.GetXaxis()->Set(4, 0, 1);
  EXPECT_FALSE(copy.GetXaxis()->IsVariableBinSize());
  // With four bins of 0.25 the value opens bin 2; by the old edges it would have been in bin 4.
  EXPECT_EQ(copy.FindFixBin(0.25), 2);
}

TEST(TAxis, EdgesThatDoNotIncreaseAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int nbins;
    std::vector<double> edges;
    double xmin, xmax;  // of the equal bins used instead
  };
  // The equal bins run from the first to the last value of the refused list, whatever stands
  // between. With no bins the single value 5 is not used, and the axis becomes one bin from 0 to
  // 1.
  const Case cases[] = {
      {"decreasing", 3, {0, 2, 1, 3}, 0, 3},
      {"repeated", 2, {0, 1, 1}, 0, 1},
      {"NaN", 2, {0, nan, 1}, 0, 1},
      {"infinite", 2, {0, 1, kInf}, 0, kInf},
      {"no bins", 0, {5}, 0, 1},
  };
  for (Case const& c : cases) {
    testing::internal::CaptureStderr();
    // The axis is built while standard error is captured, since the constructor is what prints the
    // message.
    TAxis axis(c.nbins, c.edges.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error in <TAxis::Set>"), std::string::npos) << c.what << ": " << err;
    EXPECT_FALSE(axis.IsVariableBinSize()) << c.what;
    EXPECT_EQ(axis.GetNbins(), std::max(c.nbins, 1)) << c.what;
    EXPECT_EQ(axis.GetXmin(), c.xmin) << c.what;
    EXPECT_EQ(axis.GetXmax(), c.xmax) << c.what;
  }
  testing::internal::CaptureStderr();
  // With no array there are no end values to fall back on, so the three bins span 0 to 1.
  TAxis none(3, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in <TAxis::Set>"),
            std::string::npos);
  EXPECT_EQ(none.GetXmax(), 1);
}

TEST(TAxis, TwoDimensionalHistogramsFindBothBinsByTheSameRule) {
  const double xedges[] = {0, 0.1, 0.25, 1};
  const double yedges[] = {-350, -122, -121.5, 50};
  TH2F fixed("f", "", 200, -350, 50, 8, 0, 2);
  TH2F given("g", "", 3, xedges, 3, yedges);
  struct Case {
    TH2F* h;
    double x, y;
    int binx, biny;
  };
  // Each histogram gets its values in distinct bins, flows included, so every content read back in
  // the loop must be exactly 1. In y, 0.75 on 8 bins from 0 to 2 is 8 * 0.75 / 2 = 3 whole bins
  // up, hence bin 4.
  const Case cases[] = {
      {&fixed, -122, 0.75, 115, 4},
      {&fixed, below(-122), below(0.75), 114, 3},
      {&fixed, -350, 0, 1, 1},
      {&fixed, 50, 2, 201, 9},
      {&fixed, below(50), below(2), 200, 8},
      {&fixed, below(-350), below(0), 0, 0},
      {&given, 0.1, -122, 2, 2},
      {&given, below(0.1), below(-122), 1, 1},
      {&given, 0.25, -121.5, 3, 3},
      {&given, 1, 50, 4, 4},
      {&given, below(1), below(-121.5), 3, 2},
      {&given, below(0), below(-350), 0, 0},
  };
  for (Case const& c : cases) {
    const int global = c.h->GetBin(c.binx, c.biny);
    const std::string where = std::string(c.h->GetName()) + " at (" + std::to_string(c.x) + ", " +
                              std::to_string(c.y) + ")";
    EXPECT_EQ(c.h->FindFixBin(c.x, c.y), global) << where;
    // A value that is out of range in either direction makes Fill return -1, yet its flow cell is
    // still counted.
    const bool inside =
        c.binx >= 1 && c.binx <= c.h->GetNbinsX() && c.biny >= 1 && c.biny <= c.h->GetNbinsY();
    EXPECT_EQ(c.h->Fill(c.x, c.y), inside ? global : -1) << where;
    EXPECT_FLOAT_EQ(c.h->GetBinContent(c.binx, c.biny), 1) << where;
  }
  EXPECT_TRUE(given.GetYaxis()->IsVariableBinSize());
  EXPECT_DOUBLE_EQ(given.GetYaxis()->GetBinLowEdge(3), -121.5);
}

}  // namespace
