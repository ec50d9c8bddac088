// root_file_samples OUTDIR: writes histogram files in ROOT's format, as a job
// fills them, for the JSROOT file test to open, and beside them
// expected.json: for every file its keys per directory and, for every
// object, what was filled (contents, errors, axes, entries, statistics, the
// points of graphs, the fitted parameters), taken from the objects through
// their getters.
//   hists.root  (zlib) and raw.root (uncompressed): every class, a fitted
//               histogram in "fits", an empty directory, nested directories,
//               two cycles of one name
//   many.root   2000 histograms
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TF1.h"
#include "TFile.h"
#include "TGraphErrors.h"
#include "TH1D.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2D.h"
#include "TH2F.h"
#include "TList.h"
#include "TROOT.h"

namespace {

using nlohmann::json;

// p[0] is the height, p[1] the centre and p[2] the width, which must not be zero. The order
// matches the names and start values given to the fit below.
double gaussian(double* x, double* p) {
  double const u = (x[0] - p[1]) / p[2];
  return p[0] * std::exp(-0.5 * u * u);
}

json axisOf(TAxis const& a) {
  json edges = json::array();
  // Bins count from 1, and n bins give n + 1 edges: the lower edge of each, then the upper edge of
  // the last. The 8 bins of "ints" yield 9 edges.
  for (int b = 1; b <= a.GetNbins(); ++b) edges.push_back(a.GetBinLowEdge(b));
  edges.push_back(a.GetBinUpEdge(a.GetNbins()));
  return {{"nbins", a.GetNbins()}, {"xmin", a.GetXmin()},
          {"xmax", a.GetXmax()},   {"variable", a.IsVariableBinSize()},
          {"edges", edges},        {"title", a.GetTitle()}};
}

json histogramOf(TH1 const& h) {
  json contents = json::array(), sumw2 = json::array();
  // Cells include underflow and overflow, so 50 bins give 52 entries; a 5 by 3 histogram gives 7 *
  // 5 = 35.
  for (int i = 0; i < h.GetNcells(); ++i) {
    contents.push_back(h.GetBinContent(i));
    // Squaring the bin error gives back the stored sum of squared weights. Without such storage
    // the array stays empty, which tells the two cases apart.
    if (h.GetSumw2N() > 0) sumw2.push_back(h.GetBinError(i) * h.GetBinError(i));
  }
  // The buffer needs room for kNstat values because GetStats fills it; the first four are
  // exported.
  double stats[TH1::kNstat] = {};
  h.GetStats(stats);
  json functions = json::array();
  for (TObject* o : *h.GetListOfFunctions()) {
    auto const* f = dynamic_cast<TF1 const*>(o);
    // The list may hold objects other than functions, which have no parameters to record.
    if (f == nullptr) continue;
    json params = json::array(), errors = json::array(), names = json::array();
    for (int p = 0; p < f->GetNpar(); ++p) {
      params.push_back(f->GetParameter(p));
      errors.push_back(f->GetParError(p));
      names.push_back(f->GetParName(p));
    }
    functions.push_back({{"name", f->GetName()},
                         {"params", params},
                         {"errors", errors},
                         {"names", names},
                         {"chi2", f->GetChisquare()},
                         {"ndf", f->GetNDF()},
                         {"npx", f->GetNpx()}});
  }
  return {{"class", h.ClassName()},     {"title", h.GetTitle()},
          {"x", axisOf(*h.GetXaxis())}, {"y", axisOf(*h.GetYaxis())},
          {"contents", contents},       {"sumw2", sumw2},
          {"entries", h.GetEntries()},  {"stats", {stats[0], stats[1], stats[2], stats[3]}},
          {"functions", functions}};
}

json graphOf(TGraph const& g) {
  json j = {{"class", g.ClassName()},
            {"title", g.GetTitle()},
            {"x", std::vector<double>(g.GetX(), g.GetX() + g.GetN())},
            {"y", std::vector<double>(g.GetY(), g.GetY() + g.GetN())}};
  // The keys "ex" and "ey" exist just for graphs with errors, so a plain TGraph is recognised by
  // their absence.
  if (auto const* e = dynamic_cast<TGraphErrors const*>(&g)) {
    j["ex"] = std::vector<double>(e->GetEX(), e->GetEX() + g.GetN());
    j["ey"] = std::vector<double>(e->GetEY(), e->GetEY() + g.GetN());
  }
  return j;
}

// One file being written and its expectations.
struct Expected {
  json keys = json::object();     // directory path -> [[class, name, cycle], ...]
  json objects = json::object();  // "dir/name;cycle" -> description

  // Predicts the cycle the file will assign: one above the highest recorded for that name in the
  // directory, or 1 for a new name. The second "counts" thus becomes "counts;2". A failed write
  // throws before anything is recorded, so the expectations list no object that was not written.
  void write(TDirectory* dir, std::string const& path, TObject const& obj, json description) {
    int cycle = 1;
    for (auto const& k : keys[path])
      if (k[1] == obj.GetName()) cycle = std::max(cycle, k[2].get<int>() + 1);
    if (dir->WriteTObject(&obj) <= 0)
      throw std::runtime_error(std::string("cannot write ") + obj.GetName());
    keys[path].push_back({obj.ClassName(), obj.GetName(), cycle});
    objects[(path.empty() ? "" : path + "/") + obj.GetName() + ";" + std::to_string(cycle)] =
        std::move(description);
  }
  TDirectory* mkdir(TDirectory* parent, std::string const& parentPath, char const* name,
                    char const* title) {
    TDirectory* d = parent->mkdir(name, title);
    if (d == nullptr) throw std::runtime_error(std::string("cannot make directory ") + name);
    keys[parentPath].push_back({"TDirectory", name, 1});
    // Registers the path with an empty array at once, so a directory that receives nothing still
    // appears among the expected keys.
    keys[(parentPath.empty() ? "" : parentPath + "/") + name] = json::array();
    return d;
  }
};

// Fills depend on fixed formulas alone, so the compressed and the uncompressed file get the same
// contents and differ in storage.
json writeHists(std::string const& path, int compress) {
  Expected e;
  TFile file(path.c_str(), "RECREATE", "histograms of a job", compress);
  if (file.IsZombie()) throw std::runtime_error("cannot create " + path);
  e.keys[""] = json::array();

  TH1F counts("counts", "ADC counts;count;entries", 50, -0.5, 49.5);
  // Values run from -5 to 55 on an axis from -0.5 to 49.5, which puts entries into both underflow
  // and overflow.
  for (int i = 0; i < 400; ++i) counts.Fill((i * 37) % 61 - 5);
  counts.SetLineColor(kRed);
  e.write(&file, "", counts, histogramOf(counts));
  // One more entry makes cycle 2 differ from cycle 1, so a reader that opens the wrong cycle is
  // noticed.
  counts.Fill(10);
  e.write(&file, "", counts, histogramOf(counts));  // cycle 2

  TH1I ints("ints", "integers", 8, 0, 8);
  // The value 8 lies on the upper limit and counts as overflow: it occurs three times with weight
  // 2, giving 6 there.
  for (int i = 0; i < 30; ++i) ints.Fill(i % 9, 2);
  e.write(&file, "", ints, histogramOf(ints));

  TH1D weighted("weighted", "weighted;E [MeV]", 6, 0, 3);
  // Called before filling, so that the squares of the unequal weights 0.25, 0.75 and 1.25 are
  // collected from the first entry.
  weighted.Sumw2();
  for (int i = 0; i < 40; ++i) weighted.Fill(0.07 * i, 0.25 + 0.5 * (i % 3));
  e.write(&file, "", weighted, histogramOf(weighted));

  double const xe[] = {0, 1, 2, 4, 8, 16}, ye[] = {-1, 0, 0.5, 1};
  TH2F map("map", "variable bins;x [cm];y [cm]", 5, xe, 3, ye);
  // x runs from -0.5 to 15.5 and y from -1.1 to 0.9, so the underflow of both axes is reached
  // along with bins of unequal width.
  for (int i = 0; i < 200; ++i) map.Fill((i * 7) % 17 - 0.5, ((i * 3) % 9) / 4.0 - 1.1, 1 + i % 2);
  e.write(&file, "", map, histogramOf(map));

  TH2D dmap("dmap", "doubles", 4, 0, 4, 3, 0, 3);
  dmap.Sumw2();
  for (int i = 0; i < 50; ++i) dmap.Fill(i % 5, i % 4, 0.1 * i);
  e.write(&file, "", dmap, histogramOf(dmap));

  double const gx[] = {1, 2, 3, 4.5}, gy[] = {10, 20, 15, -3}, gex[] = {0.1, 0.2, 0, 0.5},
               gey[] = {1, 2, 1.5, 0.3};
  TGraph graph(4, gx, gy);
  graph.SetNameTitle("graph", "a graph;t [s];V");
  e.write(&file, "", graph, graphOf(graph));
  TGraphErrors errors(4, gx, gy, gex, gey);
  errors.SetNameTitle("errors", "with errors");
  e.write(&file, "", errors, graphOf(errors));

  TDirectory* fits = e.mkdir(&file, "", "fits", "fits (Fitter) folder");
  TH1F peak("peak", "Gaussian;x [ns];entries", 40, -4, 4);
  for (int i = 0; i < 2000; ++i) peak.Fill(2.5 * std::sin(i * 0.731) * std::cos(i * 1.37));
  TF1 fit("gaus", gaussian, -4, 4, 3);
  fit.SetParameters(100, 0, 1);
  fit.SetParNames("Constant", "Mean", "Sigma");
  // "Q" keeps the fit quiet and "0" keeps it from drawing. The description is taken after the fit
  // so that it includes the fitted function.
  peak.Fit(&fit, "Q0");
  e.write(fits, "fits", peak, histogramOf(peak));

  e.mkdir(&file, "", "empty", "nothing in here");
  TDirectory* a = e.mkdir(&file, "", "a", "");
  TDirectory* b = e.mkdir(a, "a", "b", "");
  TH1F deep("deep", "deep inside", 3, 0, 3);
  deep.Fill(1.5);
  // The path repeats the nesting by hand and must match the directory b: the object is recorded as
  // "a/b/deep;1".
  e.write(b, "a/b", deep, histogramOf(deep));
  file.Close();
  return {{"keys", e.keys}, {"objects", e.objects}};
}

json writeMany(std::string const& path, int n) {
  Expected e;
  TFile file(path.c_str(), "RECREATE");
  if (file.IsZombie()) throw std::runtime_error("cannot create " + path);
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "h%04d", i);
    TH1F h(name, name, 3, 0, 3);
    // The weight is the index, so h0007 holds 7 in its first bin and a mix-up between histograms
    // shows in the contents.
    h.Fill(0.5, i);
    h.Fill(2.5);
    e.write(&file, "", h, histogramOf(h));
  }
  file.Close();
  return {{"keys", e.keys}, {"objects", e.objects}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: root_file_samples OUTDIR\n";
    return 2;
  }
  gROOT->SetBatch(kTRUE);
  std::string const dir = argv[1];
  try {
    // Each call closes its file before returning. If one throws, expected.json is not written and
    // the program returns 1.
    json expected = {{"hists.root", writeHists(dir + "/hists.root", 1)},
                     {"raw.root", writeHists(dir + "/raw.root", 0)},
                     {"many.root", writeMany(dir + "/many.root", 2000)}};
    std::ofstream(dir + "/expected.json") << expected.dump(1);
  } catch (std::exception const& ex) {
    std::cerr << "root_file_samples: " << ex.what() << '\n';
    return 1;
  }
  return 0;
}
