// Canvases and pads: Divide numbering and geometry, cd and gPad, drawing
// options, object deletion, the list of canvases and the canvas window.
#include <gtest/gtest.h>

#include <memory>

#include "TCanvas.h"
#include "TGraph.h"
#include "TH1F.h"
#include "TList.h"
#include "TROOT.h"
#include "TRootCanvas.h"

namespace {

class PadTest : public ::testing::Test {
 protected:
  // Batch mode is set before any canvas is made, so the tests need no display.
  void SetUp() override { gROOT->SetBatch(kTRUE); }
};

TEST_F(PadTest, DivideNumbersPadsRowByRowFromTheTopLeft) {
  TCanvas c("wf0", "", 1);
  c.Divide(4, 5);
  ASSERT_EQ(c.GetListOfPrimitives()->GetSize(), 20);
  struct Case {
    int number;
    double xlow, ylow;
  };
  // 4 columns x 5 rows, margins 0.01: pad 1 top left, pad 5 first of row 2.
  const Case cases[] = {{1, 0.01, 0.81}, {4, 0.76, 0.81}, {5, 0.01, 0.61}, {20, 0.76, 0.01}};
  // Pad 20 is column 3, row 4, counted from 0: x = 3 * 0.25 + 0.01 = 0.76, and y = 0.19 - 0.2 +
  // 0.02 = 0.01.
  for (auto const& k : cases) {
    auto* pad = dynamic_cast<TPad*>(c.GetPad(k.number));
    ASSERT_NE(pad, nullptr) << k.number;
    EXPECT_NEAR(pad->GetAbsXlowNDC(), k.xlow, 1e-9) << k.number;
    EXPECT_NEAR(pad->GetAbsYlowNDC(), k.ylow, 1e-9) << k.number;
    EXPECT_STREQ(pad->GetName(), ("wf0_" + std::to_string(k.number)).c_str());
    EXPECT_EQ(pad->GetCanvas(), &c);
  }
  EXPECT_EQ(c.GetPad(21), nullptr);
}

TEST_F(PadTest, CdSelectsTheCurrentPad) {
  TCanvas c("digital sum", "", 1);
  EXPECT_EQ(gPad, &c);  // a new canvas is current
  c.Divide(1, 2);
  TVirtualPad* second = c.cd(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gPad, second);
  EXPECT_EQ(second->GetNumber(), 2);
  EXPECT_EQ(c.cd(7), nullptr);  // no such pad: current pad unchanged
  EXPECT_EQ(gPad, second);
  EXPECT_EQ(c.cd(), &c);
}

TEST_F(PadTest, DrawClearsThePadUnlessSame) {
  TCanvas c("TriggerRate", "", 1);
  c.Divide(1, 2);
  c.cd(1);
  TH1F a("TriggerRate", "Trigger Rate [Hz] ", 20, 0, 600),
      b("TriggerRate", "Trigger Rate [Hz] ", 20, 0, 600);
  a.Draw("");
  // Both histograms carry the same name, so the size of 2 also shows that a namesake does not
  // replace the one already drawn.
  b.Draw("SAME");
  TList* pad1 = c.GetPad(1)->GetListOfPrimitives();
  ASSERT_EQ(pad1->GetSize(), 2);
  EXPECT_STREQ(pad1->GetOptionAt(1), "SAME");
  TGraph g(2);
  g.Draw("AL+");  // axes: clears
  ASSERT_EQ(pad1->GetSize(), 1);
  EXPECT_EQ(pad1->At(0), &g);
  // Clearing reached pad 1 alone; had it hit the canvas, both sub-pads would be gone.
  EXPECT_EQ(c.GetListOfPrimitives()->GetSize(), 2);  // the canvas keeps its sub-pads
}

TEST_F(PadTest, DeletedObjectsLeaveEveryPad) {
  TCanvas c("Baseline", "", 1);
  c.Divide(2, 1);
  auto h = std::make_unique<TH1F>("mean", "Mean", 10, 0, 10);
  c.cd(1);
  h->Draw("COL");
  c.cd(2);
  h->Draw("SAME");
  // Clears the modified marks, so that the mark found on pad 1 at the end can come only from the
  // removal of the histogram.
  c.Update();
  h.reset();
  EXPECT_EQ(c.GetPad(1)->GetListOfPrimitives()->GetSize(), 0);
  EXPECT_EQ(c.GetPad(2)->GetListOfPrimitives()->GetSize(), 0);
  EXPECT_TRUE(c.GetPad(1)->IsModified());
}

TEST_F(PadTest, CanvasesAreListedUntilDeletedAndResetTheCurrentPad) {
  auto c = std::make_unique<TCanvas>("Spectrum", "", 1);
  c->Divide(2, 2);
  // Makes a sub-pad current, not the canvas itself, so the reset of gPad must also work for a pad
  // further down the tree.
  c->cd(3);
  EXPECT_EQ(gROOT->GetListOfCanvases()->FindObject("Spectrum"), c.get());
  c.reset();
  EXPECT_EQ(gROOT->GetListOfCanvases()->FindObject("Spectrum"), nullptr);
  EXPECT_EQ(gPad, nullptr);
}

TEST_F(PadTest, DrawWithoutAPadMakesTheDefaultCanvas) {
  gPad = nullptr;
  TH1F h("h", "h", 2, 0, 2);
  h.Draw();
  ASSERT_NE(gPad, nullptr);
  TCanvas* c1 = gPad->GetCanvas();
  EXPECT_STREQ(c1->GetName(), "c1");
  EXPECT_NE(gROOT->GetListOfCanvases()->FindObject(c1), nullptr);
  EXPECT_EQ(c1->GetListOfPrimitives()->At(0), &h);
  // MakeDefCanvas returns a canvas made with new, and the test has to delete it; otherwise it
  // would stay listed for later tests.
  delete c1;
}

TEST_F(PadTest, RedividingDropsTheOldPadsAndKeepsTheCurrentPadValid) {
  TCanvas c("ch0", "", 1);
  c.Divide(4, 5);
  // Pad 7 does not survive the second Divide, whose Clear moves gPad up to the canvas instead of
  // leaving it null.
  c.cd(7);
  c.Divide(2, 1);
  EXPECT_EQ(c.GetListOfPrimitives()->GetSize(), 2);
  EXPECT_EQ(gPad, &c);
}

TEST_F(PadTest, SettingsMarkThePadModifiedAndUpdateClearsTheMarks) {
  TCanvas c("ps3", "", 1);
  c.Update();
  EXPECT_FALSE(c.IsModified());
  c.SetLogx();
  EXPECT_EQ(c.GetLogx(), 1);
  EXPECT_TRUE(c.IsModified());
  c.Update();
  EXPECT_FALSE(c.IsModified());
  c.Divide(4, 5);
  c.cd(3)->SetGridx();
  EXPECT_EQ(c.GetPad(3)->GetGridx(), 1);
  c.Update();
  // The update was called on the canvas, yet the sub-pad's mark is cleared too: RefreshJSON
  // descends through the children.
  EXPECT_FALSE(c.GetPad(3)->IsModified());
}

TEST_F(PadTest, CanvasSizeFollowsTheForm) {
  struct Case {
    int form, w, h;
  };
  // Forms 1 and 9 share the wide size, forms 2 and 5 the narrow one; the height is the same for
  // the four.
  const Case cases[] = {{1, 696, 472}, {2, 496, 472}, {5, 496, 472}, {9, 696, 472}};
  for (auto const& k : cases) {
    TCanvas c("form", "", k.form);
    EXPECT_EQ(c.GetWw(), k.w) << k.form;
    EXPECT_EQ(c.GetWh(), k.h) << k.form;
  }
}

TEST_F(PadTest, NoWindowWithoutTheDisplay) {
  TCanvas c("wf1", "", 1);
  EXPECT_EQ(c.GetCanvasImp(), nullptr);
}

}  // namespace
