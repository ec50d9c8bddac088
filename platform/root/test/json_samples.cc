// root_json_samples OUTDIR: writes the ROOT JSON form of a few objects (a
// fitted TH1F, a TH1I with an extended axis, a TH2F, a TGraph with a fixed y
// range, a TF1, a divided TCanvas holding them, a TH1D, a TH2D of variable
// bins and a TGraphErrors) into OUTDIR, one file per
// object, for the JSROOT test to parse and draw.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "TBufferJSON.h"
#include "TCanvas.h"
#include "TF1.h"
#include "TGraph.h"
#include "TGraphErrors.h"
#include "TH1D.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2D.h"
#include "TH2F.h"
#include "TROOT.h"

namespace {

double gaussian(double* x, double* p) {
  double u = (x[0] - p[1]) / p[2];
  return p[0] * std::exp(-0.5 * u * u);
}

bool write(std::string const& dir, std::string const& name, TObject const* obj) {
  std::ofstream out(dir + "/" + name + ".json");
  out << TBufferJSON::ToJSON(obj);
  return static_cast<bool>(out);
}

int writeSamples(std::string const& dir) {
  gROOT->SetBatch(kTRUE);
  TCanvas canvas("samples", "Samples <b>&</b> \"quotes\"", 2);
  canvas.Divide(2, 2);

  canvas.cd(1);
  TH1F gauss("gauss", "Gaussian;x [ns];entries", 50, -5, 5);
  for (int bin = 1; bin <= 50; ++bin) {
    double x = gauss.GetBinCenter(bin);
    gauss.SetBinContent(bin, std::round(400 * std::exp(-0.5 * (x - 0.5) * (x - 0.5))));
  }
  gauss.SetLineColor(kBlue);
  TF1 fit("fit", gaussian, -5, 5, 3);
  fit.SetParNames("Constant", "Mean", "Sigma");
  fit.SetParameters(300, 0, 2);
  gauss.Fit(&fit, "Q");

  canvas.cd(2);
  gPad->SetLogy();
  TH1I counts("counts", "Counts", 10, 0, 10);
  counts.SetBit(TH1::kCanRebin);
  for (int i = 0; i < 30; ++i) counts.Fill(i % 15 + 0.5);
  counts.SetFillColor(3);
  counts.Draw();

  canvas.cd(3);
  TH2F map("map", "Map", 20, 0, 20, 20, 0, 4);
  for (int i = 0; i < 400; ++i) map.Fill(i % 20 + 0.5, (i % 7) * 0.5 + 0.2);
  map.SetStats(kFALSE);
  map.Draw("COL");

  canvas.cd(4);
  TGraph graph(100);
  for (int i = 0; i < 100; ++i) graph.SetPoint(i, i * 4.0, std::sin(i / 10.0) * 100 + 2000);
  graph.SetTitle("Ch 7");
  graph.GetYaxis()->SetRangeUser(1850, 2150);
  graph.SetLineColor(4);
  graph.Draw("AL+");

  // Double-precision and error-carrying classes, written alone.
  TH1D fine("fine", "Fine;t [s];n", 4, 0, 4);
  fine.Fill(1.5, 1.0 + 1e-12);
  fine.Fill(2.5, 3);
  const double xedges[] = {0, 1, 3, 7}, yedges[] = {-2, 0, 5};
  TH2D vmap("vmap", "Variable map", 3, xedges, 2, yedges);
  vmap.Fill(2, 1, 0.5);
  vmap.Fill(6, -1, 2);
  const double gx[3] = {1, 2, 3}, gy[3] = {10, 20, 15}, gex[3] = {0.1, 0.1, 0.2},
               gey[3] = {1, 2, 3};
  TGraphErrors errors(3, gx, gy, gex, gey);
  errors.SetTitle("With errors");

  bool ok = write(dir, "th1d", &fine) && write(dir, "th2d", &vmap) &&
            write(dir, "tgrapherrors", &errors) && write(dir, "th1f", &gauss) &&
            write(dir, "th1i", &counts) && write(dir, "th2f", &map) &&
            write(dir, "tgraph", &graph) && write(dir, "tf1", &fit) &&
            write(dir, "tcanvas", &canvas);
  if (!ok) std::fprintf(stderr, "root_json_samples: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: root_json_samples OUTDIR\n");
    return 2;
  }
  return writeSamples(argv[1]);
}
