// Graphs: points, writable arrays, the frame histogram's y range, and the
// errors of TGraphErrors following the point count.
#include <gtest/gtest.h>

#include "TBufferJSON.h"
#include "TGraph.h"
#include "TGraphErrors.h"
#include "TH1F.h"

namespace {

// Covers writes through the raw arrays, growth by SetPoint, and indices on both sides of the valid
// range.
TEST(TGraph, PointsGrowAndArraysAreWritable) {
  TGraph g(3);
  EXPECT_EQ(g.GetN(), 3);
  g.GetX()[1] = 4;
  g.GetY()[1] = 7;
  double x = 0, y = 0;
  EXPECT_EQ(g.GetPoint(1, x, y), 1);
  EXPECT_DOUBLE_EQ(x, 4);
  EXPECT_DOUBLE_EQ(y, 7);
  g.SetPoint(5, 1, 2);
  EXPECT_EQ(g.GetN(), 6);
  EXPECT_EQ(g.GetPoint(6, x, y), -1);
  // A negative index is ignored and must not change the size.
  g.SetPoint(-1, 1, 1);
  EXPECT_EQ(g.GetN(), 6);
  const float fx[2] = {1, 2}, fy[2] = {3, 4};
  TGraph h(2, fx, fy);
  EXPECT_DOUBLE_EQ(h.GetY()[1], 4);
}

// The y values run from 2000 to 2009, so limits of 1990 and 2020 can only come from the axis
// range, not from the points.
TEST(TGraph, YAxisRangeFixesTheDrawnRange) {
  TGraph g(10);
  for (int i = 0; i < 10; ++i) g.SetPoint(i, i * 4.0, 2000 + i);
  g.GetYaxis()->SetRangeUser(1990, 2020);
  EXPECT_DOUBLE_EQ(g.GetHistogram()->GetMinimum(), 1990);
  EXPECT_DOUBLE_EQ(g.GetHistogram()->GetMaximum(), 2020);
  // The frame already exists at this point, so the new title has to be forwarded to it.
  g.SetTitle("Ch 3");
  EXPECT_STREQ(g.GetHistogram()->GetTitle(), "Ch 3");
  TGraph copy(g);
  EXPECT_DOUBLE_EQ(copy.GetHistogram()->GetMaximum(), 2020);
}

TEST(TGraphErrors, ErrorsFollowThePointCount) {
  const double x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, ey[3] = {0.1, 0.2, 0.3};
  TGraphErrors g(3, x, y, nullptr, ey);
  EXPECT_EQ(g.GetN(), 3);
  // No x errors were passed, so a valid index reads 0 while the indices below read -1.
  EXPECT_DOUBLE_EQ(g.GetErrorX(1), 0);
  EXPECT_DOUBLE_EQ(g.GetErrorY(2), 0.3);
  EXPECT_DOUBLE_EQ(g.GetErrorY(3), -1);
  EXPECT_DOUBLE_EQ(g.GetErrorX(-1), -1);
  g.SetPointError(5, 0.5, 0.6);  // grows the graph, as SetPoint does
  EXPECT_EQ(g.GetN(), 6);
  EXPECT_DOUBLE_EQ(g.GetEX()[5], 0.5);
  EXPECT_DOUBLE_EQ(g.GetErrorY(4), 0);
  g.SetPoint(7, 1, 1);  // growing through the base keeps the error arrays in step
  EXPECT_DOUBLE_EQ(g.GetErrorY(7), 0);
  g.GetEY()[7] = 2;
  TGraphErrors copy(g);
  EXPECT_DOUBLE_EQ(copy.GetErrorY(7), 2);
  // Shrinking to two points keeps errors 0 and 1 and turns index 2 into an invalid one.
  copy.Set(2);
  EXPECT_DOUBLE_EQ(copy.GetErrorY(1), 0.2);
  EXPECT_DOUBLE_EQ(copy.GetErrorY(2), -1);
  const float fx[2] = {1, 2}, fy[2] = {3, 4}, fex[2] = {0.5f, 0.25f};
  TGraphErrors h(2, fx, fy, fex);
  EXPECT_DOUBLE_EQ(h.GetErrorX(1), 0.25);
  EXPECT_TRUE(h.InheritsFrom("TGraph"));
  EXPECT_EQ(TGraphErrors(-2).GetN(), 0);
}

TEST(TGraphErrors, JsonFormAddsTheErrorArraysAfterTheGraph) {
  TGraphErrors g(2);
  g.SetPoint(1, 4, 5);
  g.SetPointError(1, 0.5, 1.5);
  const std::string json = TBufferJSON::ToJSON(&g);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(json.rfind("{\"_typename\":\"TGraphErrors\"", 0), 0u) << json;
  // The closing brace in the expected text proves that nothing follows fEY; point 0 keeps zero
  // errors.
  EXPECT_NE(json.find("\"fMaximum\":-1111,\"fEX\":[0,0.5],\"fEY\":[0,1.5]}"), std::string::npos)
      << json;
}

}  // namespace
