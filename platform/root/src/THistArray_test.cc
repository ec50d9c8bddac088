// The typed bin storage: each bin type keeps what its precision can hold
// (doubles exactly, floats rounded, integers truncated and saturated), in 1-D
// and 2-D, through fills, SetBinContent, copies and the JSON form.
#include <gtest/gtest.h>

#include <string>

#include "TBufferJSON.h"
#include "TH1D.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2D.h"
#include "TH2F.h"

namespace {

// A value a float cannot hold: 1 + 2^-40.
constexpr double kFine = 1.0 + 1.0 / 1099511627776.0;

// Only the double types can keep the 2^-40 part of kFine. Floats near 1 are spaced about 2^-23
// apart, so each weight rounds to exactly 1, and two fills give 2.
TEST(THistArray, EachBinTypeStoresWithItsPrecision) {
  TH1D d("d", "d", 4, 0, 4);
  TH1F f("f", "f", 4, 0, 4);
  TH1I i("i", "i", 4, 0, 4);
  TH2D d2("d2", "d2", 2, 0, 2, 2, 0, 2);
  TH2F f2("f2", "f2", 2, 0, 2, 2, 0, 2);
  struct Case {
    TH1* h;
    int bin;
    double expected;
  };
  // The casts give the list a single element type, without which the loop could not deduce it.
  for (TH1* h : {static_cast<TH1*>(&d), static_cast<TH1*>(&f), static_cast<TH1*>(&i)}) {
    h->Fill(1.5, kFine);
    h->Fill(1.5, kFine);
    // 3e9 is exact in a float but above the 32-bit integer limit, so only the integer histogram
    // saturates.
    h->SetBinContent(3, 3e9);
  }
  d2.Fill(0.5, 1.5, kFine);
  f2.Fill(0.5, 1.5, kFine);
  const Case cases[] = {
      {&d, 2, 2 * kFine},
      {&f, 2, 2.0},
      {&i, 2, 2.0},  // integer bins truncate each weight
      {&d, 3, 3e9},
      {&f, 3, 3e9},
      {&i, 3, 2147483647.0},
      {&d2, d2.GetBin(1, 2), kFine},
      {&f2, f2.GetBin(1, 2), 1.0},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.h->GetBinContent(c.bin), c.expected) << c.h->ClassName() << " bin " << c.bin;
  }
  // The raw array is indexed by global bin number, with the underflow at 0.
  EXPECT_EQ(d.GetArray()[2], 2 * kFine);
  EXPECT_EQ(d2.GetNcells(), 16);
  EXPECT_DOUBLE_EQ(d2.GetMean(2), 1.5);
}

TEST(THistArray, CopiesKeepContentsAndClassNames) {
  const double xedges[] = {0, 1, 10}, yedges[] = {0, 1, 2, 5};
  TH2D h("h", "h;x;y", 2, xedges, 3, yedges);
  // With unequal edges, 5 lies between 1 and 10 in x bin 2, and 3 lies between 2 and 5 in y bin 3.
  h.Fill(5, 3, kFine);
  TH2D copy(h);
  EXPECT_EQ(copy.GetBinContent(2, 3), kFine);
  EXPECT_STREQ(copy.ClassName(), "TH2D");
  EXPECT_TRUE(copy.InheritsFrom("TH2"));
  TH1D a("a", "a", 2, 0, 2), b("b", "b", 5, 0, 5);
  a.Fill(0.5, kFine);
  // Assignment also takes over the binning: b had 7 cells and now has the 2 + 2 of a.
  b = a;
  EXPECT_EQ(b.GetNcells(), 4);
  EXPECT_EQ(b.GetBinContent(1), kFine);
  EXPECT_TRUE(b.InheritsFrom("TH1"));
  b.Reset();
  EXPECT_EQ(b.GetBinContent(1), 0);
}

TEST(THistArray, JsonFormNamesTheClassAndKeepsDoubles) {
  TH1D h("h", "h", 2, 0, 2);
  h.Fill(0.5, kFine);
  std::string json = TBufferJSON::ToJSON(&h);
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // prefix.
  EXPECT_EQ(json.rfind("{\"_typename\":\"TH1D\"", 0), 0u) << json;
  // 2^-40 is about 9.095e-13, and the digits must survive in the text. The flow cells are written
  // too, four numbers for two bins.
  EXPECT_NE(json.find("\"fArray\":[0,1.0000000000009095,0,0]"), std::string::npos) << json;
  TH2D map("map", "map", 1, 0, 1, 1, 0, 1);
  map.Fill(0.5, 0.5);
  json = TBufferJSON::ToJSON(&map);
  EXPECT_EQ(json.rfind("{\"_typename\":\"TH2D\"", 0), 0u);
  // One bin per axis makes 3 x 3 cells, and cell (1, 1) has index 1 + 3 * 1 = 4. The xy sum is 0.5
  // * 0.5.
  EXPECT_NE(json.find("\"fTsumwxy\":0.25,\"fArray\":[0,0,0,0,1,0,0,0,0]"), std::string::npos)
      << json;
}

}  // namespace
