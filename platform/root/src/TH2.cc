/*
 * Implements two-dimensional histograms on top of TH1, with all cells in one flat array that
 * includes the under- and overflow of both axes. A fill looks up a bin on each axis, GetBin folds
 * the pair into one global index, and the content, the squared weights and the running sums are
 * updated from there. GetStats hands out those sums, or rebuilds them from the bins when the base
 * class says they no longer apply. The correlation factor works only from what GetStats returns.
 */
#include "TH2.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "JsonWriter.hh"
#include "Messages.hh"

TH2::TH2() = default;

TH2::TH2(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup,
         Int_t nbinsy, Double_t ylow, Double_t yup)
    : TH1(name, title, nbinsx, xlow, xup) {
  if (nbinsy <= 0) {
    tarn::rootlayer::printWarning("TH2::TH2", "nbinsy is <=0 - set to nbinsy = 1");
    nbinsy = 1;
  }
  fYaxis.Set(nbinsy, ylow, yup);
}

// As in ROOT, each edge array must hold one value more than its bin count, in ascending order.
TH2::TH2(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
         const Double_t* ybins)
    : TH1(name, title, nbinsx, xbins) {
  fYaxis.Set(nbinsy, ybins);
}

// Takes the place of the one-dimensional fill. It counts no entry, because a single value cannot
// name a cell.
Int_t TH2::Fill(Double_t) {
  tarn::rootlayer::printError("TH2::Fill", "Invalid signature - do nothing");
  return -1;
}

Int_t TH2::Fill(Double_t x, Double_t y) {
  return Fill(x, y, 1.0);
}

// The entry is counted before the range is checked. A fill outside either axis still adds its
// weight to a flow cell, but returns -1 and stays out of the sums below.
Int_t TH2::Fill(Double_t x, Double_t y, Double_t w) {
  fEntries++;
  Int_t binx = fXaxis.FindBin(x);
  Int_t biny = fYaxis.FindBin(y);
  if (binx < 0 || biny < 0) return -1;
  Int_t bin = GetBin(binx, biny);
  AddBinContent(bin, w);
  if (!fSumw2.empty()) fSumw2[bin] += w * w;
  if (binx == 0 || binx > fXaxis.GetNbins()) return -1;
  if (biny == 0 || biny > fYaxis.GetNbins()) return -1;
  // The cell got the signed weight, the statistics get its magnitude: w = -2 adds 2 to fTsumw.
  Double_t z = std::fabs(w);
  fTsumw += z;
  fTsumw2 += z * z;
  fTsumwx += z * x;
  fTsumwx2 += z * x * x;
  fTsumwy += z * y;
  fTsumwy2 += z * y * y;
  fTsumwxy += z * x * y;
  return bin;
}

// Cells run along x first. With 40 x bins a row has 42 cells, so (41, 3501) becomes 41 + 42 * 3501
// = 147083. Indices outside an axis are clamped to its flow bins.
Int_t TH2::GetBin(Int_t binx, Int_t biny, Int_t) const {
  Int_t nx = fXaxis.GetNbins() + 2, ny = fYaxis.GetNbins() + 2;
  binx = std::clamp(binx, 0, nx - 1);
  biny = std::clamp(biny, 0, ny - 1);
  return binx + nx * biny;
}

Int_t TH2::FindBin(Double_t x, Double_t y, Double_t) {
  Int_t binx = fXaxis.FindBin(x);
  Int_t biny = fYaxis.FindBin(y);
  return GetBin(binx, biny);
}

Int_t TH2::FindFixBin(Double_t x, Double_t y, Double_t) const {
  return GetBin(fXaxis.FindFixBin(x), fYaxis.FindFixBin(y));
}

// Adds to stats without clearing it, so the caller must zero the seven slots first. Only the
// selected range of both axes is read, and each cell counts at its centre.
void TH2::StatsFromBins(Double_t* stats) const {
  for (Int_t by = fYaxis.GetFirst(); by <= fYaxis.GetLast(); ++by) {
    Double_t y = fYaxis.GetBinCenter(by);
    for (Int_t bx = fXaxis.GetFirst(); bx <= fXaxis.GetLast(); ++bx) {
      Int_t bin = GetBin(bx, by);
      Double_t x = fXaxis.GetBinCenter(bx);
      Double_t w = std::fabs(RetrieveBinContent(bin));
      Double_t err = GetBinError(bin);
      stats[0] += w;
      stats[1] += err * err;
      stats[2] += w * x;
      stats[3] += w * x * x;
      stats[4] += w * y;
      stats[5] += w * y * y;
      stats[6] += w * x * y;
    }
  }
}

void TH2::GetStats(Double_t* stats) const {
  std::fill(stats, stats + 7, 0.0);
  if (StatsNeedRecompute()) {
    StatsFromBins(stats);
    return;
  }
  stats[0] = fTsumw;
  stats[1] = fTsumw2;
  stats[2] = fTsumwx;
  stats[3] = fTsumwx2;
  stats[4] = fTsumwy;
  stats[5] = fTsumwy2;
  stats[6] = fTsumwxy;
}

// The array must hold seven values, in the order that GetStats writes them.
void TH2::PutStats(Double_t* stats) {
  TH1::PutStats(stats);
  fTsumwy = stats[4];
  fTsumwy2 = stats[5];
  fTsumwxy = stats[6];
}

void TH2::Reset(Option_t* option) {
  TH1::Reset(option);
  std::string opt = option ? option : "";
  std::transform(opt.begin(), opt.end(), opt.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  // Option "ICE" without an S keeps the statistics, so the y sums must survive too. "ICES" clears
  // them.
  if (opt.find("ICE") != std::string::npos && opt.find('S') == std::string::npos) return;
  fTsumwy = fTsumwy2 = fTsumwxy = 0;
}

// Sums signed contents over all regular cells, whatever the zoom, so with negative weights it
// differs from fTsumw.
Double_t TH2::GetSumOfWeights() const {
  Double_t sum = 0;
  for (Int_t by = 1; by <= fYaxis.GetNbins(); ++by) {
    for (Int_t bx = 1; bx <= fXaxis.GetNbins(); ++bx) sum += RetrieveBinContent(GetBin(bx, by));
  }
  return sum;
}

Double_t TH2::GetCorrelationFactor() const {
  Double_t stats[kNstat] = {0};
  GetStats(stats);
  if (stats[0] == 0) return 0;
  Double_t mx = stats[2] / stats[0], my = stats[4] / stats[0];
  // The absolute value keeps rounding from handing sqrt a tiny negative variance. An axis without
  // spread returns 0 below instead of dividing by zero.
  Double_t sx = std::sqrt(std::fabs(stats[3] / stats[0] - mx * mx));
  Double_t sy = std::sqrt(std::fabs(stats[5] / stats[0] - my * my));
  if (sx == 0 || sy == 0) return 0;
  return (stats[6] / stats[0] - mx * my) / (sx * sy);
}

void TH2::StreamExtraStats(tarn::rootlayer::JsonWriter& out) const {
  out.field("fScalefactor", fScalefactor);
  out.field("fTsumwy", fTsumwy);
  out.field("fTsumwy2", fTsumwy2);
  out.field("fTsumwxy", fTsumwxy);
}
