// Graphs: points, writable arrays, and the frame histogram's y range.
#include <gtest/gtest.h>

#include "TGraph.h"
#include "TH1F.h"

namespace {

TEST(TGraph, PointsGrowAndArraysAreWritable) {
  TGraph g(3);
  EXPECT_EQ(g.GetN(), 3);
  g.GetX()[1] = 4;
  g.GetY()[1] = 7;
  double x = 0, y = 0;
  EXPECT_EQ(g.GetPoint(1, x, y), 1);
  EXPECT_DOUBLE_EQ(x, 4);
  EXPECT_DOUBLE_EQ(y, 7);
  // Index 5 is past the end, so the graph grows to six points.
  g.SetPoint(5, 1, 2);
  EXPECT_EQ(g.GetN(), 6);
  // Index 6 is one past the last point; reading does not grow the graph.
  EXPECT_EQ(g.GetPoint(6, x, y), -1);
  g.SetPoint(-1, 1, 1);
  EXPECT_EQ(g.GetN(), 6);
  const float fx[2] = {1, 2}, fy[2] = {3, 4};
  TGraph h(2, fx, fy);
  EXPECT_DOUBLE_EQ(h.GetY()[1], 4);
}

TEST(TGraph, YAxisRangeFixesTheDrawnRange) {
  TGraph g(10);
  for (int i = 0; i < 10; ++i) g.SetPoint(i, i * 4.0, 2000 + i);
  // Reaches the histogram through the axis parent: on a 1D histogram the y axis sets the minimum
  // and maximum, not a bin range.
  g.GetYaxis()->SetRangeUser(1990, 2020);
  EXPECT_DOUBLE_EQ(g.GetHistogram()->GetMinimum(), 1990);
  EXPECT_DOUBLE_EQ(g.GetHistogram()->GetMaximum(), 2020);
  g.SetTitle("Ch 3");
  EXPECT_STREQ(g.GetHistogram()->GetTitle(), "Ch 3");
  // The copy must carry the frame with it, since the y range is stored only there.
  TGraph copy(g);
  EXPECT_DOUBLE_EQ(copy.GetHistogram()->GetMaximum(), 2020);
}

}  // namespace
