// The ROOT JSON form as text: type names, fUniqueID/fBits on every object
// (axes included), lists, escaping, and non-finite numbers. (JSROOT itself
// parses and draws the same form in the jsroot_json_test.)
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "TBufferJSON.h"
#include "TCanvas.h"
#include "TF1.h"
#include "TGraph.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TROOT.h"

namespace {

bool has(std::string const& text, std::string const& part) {
  return text.find(part) != std::string::npos;
}

TEST(TBufferJSON, HistogramCarriesTypeIdsBitsAxesAndContents) {
  TH1F h("h", "title", 3, 0, 3);
  // The value lies in bin 2 and counts with weight 0.1. fArray therefore holds it at index 2 of
  // five, three bins and two flows, while fEntries counts the call and not the weight.
  h.Fill(1.5, 0.1);
  h.SetStats(kFALSE);
  const std::string json = TBufferJSON::ToJSON(&h);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
  // type name must be the first member.
  EXPECT_EQ(json.rfind("{\"_typename\":\"TH1F\",\"fUniqueID\":0,\"fBits\":512,\"fName\":\"h\"", 0),
            0u)
      << json;
  EXPECT_TRUE(has(
      json, "\"fXaxis\":{\"_typename\":\"TAxis\",\"fUniqueID\":0,\"fBits\":0,\"fName\":\"xaxis\""));
  EXPECT_TRUE(has(json, "\"fNbins\":3,\"fXmin\":0,\"fXmax\":3"));
  EXPECT_TRUE(has(
      json, "\"fFunctions\":{\"_typename\":\"TList\",\"name\":\"TList\",\"arr\":[],\"opt\":[]}"));
  EXPECT_TRUE(has(json, "\"fArray\":[0,0,0.1,0,0]")) << json;  // shortest float form
  EXPECT_TRUE(has(json, "\"fEntries\":1"));
}

TEST(TBufferJSON, IntegerHistogramWritesIntegers) {
  TH1I h("h", "h", 2, 0, 2);
  h.Fill(0.5, 3);
  EXPECT_TRUE(has(TBufferJSON::ToJSON(&h), "\"fArray\":[0,3,0,0]"));
}

TEST(TBufferJSON, NamesAreEscapedAndNonFiniteNumbersFollowRoot) {
  TH1F h("a\"b\\c\n<d>", "t\x01", 3, 0, 3);
  h.SetBinContent(1, std::numeric_limits<double>::infinity());
  h.SetBinContent(2, -std::numeric_limits<double>::infinity());
  h.SetBinContent(3, std::numeric_limits<double>::quiet_NaN());
  const std::string json = TBufferJSON::ToJSON(&h);
  EXPECT_TRUE(has(json, R"("fName":"a\"b\\c\n\u003cd\u003e")")) << json;
  EXPECT_TRUE(has(json, R"("fTitle":"t\u0001")"));
  // 2e308 is beyond the largest double, so a parser that follows IEEE rounding reads it back as
  // infinity.
  EXPECT_TRUE(has(json, "\"fArray\":[0,2e308,-2e308,null,0]")) << json;
}

TEST(TBufferJSON, GraphAndFunction) {
  TGraph g(2);
  // Only point 1 is set; point 0 keeps the zeros that the expected arrays show.
  g.SetPoint(1, 4, 5);
  std::string json = TBufferJSON::ToJSON(&g);
  EXPECT_TRUE(has(json, "\"fNpoints\":2,\"fX\":[0,4],\"fY\":[0,5]"));
  EXPECT_TRUE(has(json, "\"fHistogram\":null"));
  // Asking for the axis creates the frame histogram that was null before, and a range on its value
  // axis becomes fMinimum and fMaximum.
  g.GetYaxis()->SetRangeUser(-1, 9);
  json = TBufferJSON::ToJSON(&g);
  EXPECT_TRUE(has(json, "\"fHistogram\":{\"_typename\":\"TH1F\""));
  EXPECT_TRUE(has(json, "\"fMaximum\":9,\"fMinimum\":-1"));

  TF1 f(
      "line", [](double* x, double* p) { return p[0] * x[0]; }, 0, 4, 1);
  f.SetParameter(0, 2);
  f.SetNpx(4);
  json = TBufferJSON::ToJSON(&f);
  // Four intervals give five points at x = 0, 1, 2, 3 and 4, each doubled by the parameter,
  // followed by the range ends 0 and 4.
  EXPECT_TRUE(has(json, "\"fSave\":[0,2,4,6,8,0,4]")) << json;
  EXPECT_TRUE(has(
      json,
      "\"fParams\":{\"_typename\":\"TF1Parameters\",\"fParameters\":[2],\"fParNames\":[\"p0\"]}"));
}

TEST(TBufferJSON, CanvasHoldsItsPadsAndTheirDrawOptions) {
  gROOT->SetBatch(kTRUE);
  // Form 1 asks for a 700 by 500 window; taking off the frame's 4 and 28 leaves the 696 by 472
  // expected for fCw and fCh.
  TCanvas c("c", "canvas", 1);
  c.Divide(2, 1);
  c.cd(2);
  gPad->SetLogy();
  TH1F h("h", "h", 2, 0, 2);
  h.Draw("HIST");
  const std::string json = TBufferJSON::ToJSON(&c);
  EXPECT_EQ(json.rfind("{\"_typename\":\"TCanvas\"", 0), 0u);
  EXPECT_TRUE(has(json, "\"fName\":\"c_2\""));
  EXPECT_TRUE(has(json, "\"fLogy\":1"));
  EXPECT_TRUE(has(json, "\"opt\":[\"HIST\"]"));
  EXPECT_TRUE(has(json, "\"fCw\":696,\"fCh\":472"));
  EXPECT_EQ(c.SnapshotJSON(), json);  // the cached snapshot is the same text
  EXPECT_EQ(TBufferJSON::ToJSON(nullptr), "null");
}

}  // namespace
