// root_browse_sample FILE: writes a small histogram file with the layer's
// TFile (a TH1F "hpx", a TH2D "map" of variable bins and a TGraphErrors
// "gerr"), for the file browser test to open in JSROOT's browser.
#include <cstdio>
#include <memory>

#include "TFile.h"
#include "TGraphErrors.h"
#include "TH1F.h"
#include "TH2D.h"
#include "TROOT.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: root_browse_sample FILE\n");
    return 2;
  }
  gROOT->SetBatch(kTRUE);
  TH1F hpx("hpx", "Pulse height;ADC;entries", 40, 0, 4000);
  for (int i = 0; i < 400; ++i) hpx.Fill((i * 37) % 4000);
  const double xedges[] = {0, 1, 3, 7}, yedges[] = {-2, 0, 5};
  TH2D map("map", "Variable map", 3, xedges, 2, yedges);
  map.Fill(2, 1, 0.5);
  const double x[3] = {1, 2, 3}, y[3] = {10, 20, 15}, ey[3] = {1, 2, 3};
  TGraphErrors gerr(3, x, y, nullptr, ey);
  gerr.SetName("gerr");
  auto file = std::make_unique<TFile>(argv[1], "RECREATE");
  if (file->IsZombie()) return 1;
  bool ok =
      file->WriteTObject(&hpx) > 0 && file->WriteTObject(&map) > 0 && file->WriteTObject(&gerr) > 0;
  file->Close();
  return ok ? 0 : 1;
}
