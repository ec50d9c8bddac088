/*
 * Implements the part of a histogram that does not depend on how cell contents are stored. Derived
 * classes hold the array, and this code reaches it through calls such as RetrieveBinContent,
 * AddBinContent and UpdateBinContent. Along x, bin 0 is the underflow and bin nbins+1 the
 * overflow. Fill updates the cells, the optional squared weights in fSumw2, and running sums for
 * the mean and RMS; a zero fTsumw with a positive fEntries marks those sums as stale, and GetStats
 * then works from the bins. Derived constructors must call SetupCells once the axes are set.
 */
#include "TH1.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "JsonWriter.hh"
#include "Messages.hh"
#include "TF1.h"
#include "TList.h"
#include "TROOT.h"
#include "TVirtualPad.h"

using tarn::rootlayer::JsonWriter;

namespace {

std::string lower(Option_t* option) {
  std::string s = option ? option : "";
  // The character goes in as unsigned char because tolower is undefined for negative values other
  // than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string upper(Option_t* option) {
  std::string s = option ? option : "";
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// The parent link ties an axis to its histogram, so each histogram's axes must point to that
// histogram itself.
void initAxis(TAxis& axis, const char* name, TObject* parent) {
  axis.SetName(name);
  axis.SetParent(parent);
}

}  // namespace

TH1::TH1() : fFunctions(new TList) {
  initAxis(fXaxis, "xaxis", this);
  initAxis(fYaxis, "yaxis", this);
  initAxis(fZaxis, "zaxis", this);
  fFunctions->SetOwner(kTRUE);
  fLineColor = 602;
  fFillColor = 0;
  fFillStyle = 1001;
}

// Sets the axis only. The cells are not allocated here, since a virtual call from this constructor
// would not reach the derived class's storage.
TH1::TH1(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup) : TH1() {
  SetName(name);
  SetTitle(title);
  if (nbinsx <= 0) {
    tarn::rootlayer::printWarning("TH1::TH1", "nbins is <=0 - set to nbins = 1");
    nbinsx = 1;
  }
  fXaxis.Set(nbinsx, xlow, xup);
}

TH1::TH1(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins) : TH1() {
  SetName(name);
  SetTitle(title);
  fXaxis.Set(nbinsx, xbins);
}

TH1::TH1(TH1 const& other)
    : TNamed(other),
      TAttLine(other),
      TAttFill(other),
      TAttMarker(other),
      fNcells(other.fNcells),
      fXaxis(other.fXaxis),
      fYaxis(other.fYaxis),
      fZaxis(other.fZaxis),
      fBarOffset(other.fBarOffset),
      fBarWidth(other.fBarWidth),
      fEntries(other.fEntries),
      fTsumw(other.fTsumw),
      fTsumw2(other.fTsumw2),
      fTsumwx(other.fTsumwx),
      fTsumwx2(other.fTsumwx2),
      fMaximum(other.fMaximum),
      fMinimum(other.fMinimum),
      fNormFactor(other.fNormFactor),
      fSumw2(other.fSumw2),
      fOption(other.fOption),
      fFunctions(new TList) {
  // The copied axes must refer to this histogram and not to the source.
  fXaxis.SetParent(this);
  fYaxis.SetParent(this);
  fZaxis.SetParent(this);
  fFunctions->SetOwner(kTRUE);
  for (TObject* obj : *other.fFunctions) {
    // Only TF1 entries are cloned, because both lists own their contents and cannot share objects;
    // other kinds of entry are not carried over.
    if (auto* f = dynamic_cast<TF1*>(obj)) fFunctions->Add(new TF1(*f));
  }
}

TH1& TH1::operator=(TH1 const& other) {
  // Without this check, the Delete below would empty the very list that is then copied.
  if (this == &other) return *this;
  TNamed::operator=(other);
  TAttLine::operator=(other);
  TAttFill::operator=(other);
  TAttMarker::operator=(other);
  fNcells = other.fNcells;
  fXaxis = other.fXaxis;
  fYaxis = other.fYaxis;
  fZaxis = other.fZaxis;
  fBarOffset = other.fBarOffset;
  fBarWidth = other.fBarWidth;
  fEntries = other.fEntries;
  fTsumw = other.fTsumw;
  fTsumw2 = other.fTsumw2;
  fTsumwx = other.fTsumwx;
  fTsumwx2 = other.fTsumwx2;
  fMaximum = other.fMaximum;
  fMinimum = other.fMinimum;
  fNormFactor = other.fNormFactor;
  fSumw2 = other.fSumw2;
  fOption = other.fOption;
  fFunctions->Delete();
  for (TObject* obj : *other.fFunctions) {
    if (auto* f = dynamic_cast<TF1*>(obj)) fFunctions->Add(new TF1(*f));
  }
  return *this;
}

TH1::~TH1() {
  delete fFunctions;
}

// Sizes the storage with two extra bins per axis: 10 bins give 12 cells, and 10 by 5 bins give 12
// * 7 = 84. Squared weights already in use are resized and zeroed.
void TH1::SetupCells() {
  Int_t cells = fXaxis.GetNbins() + 2;
  if (GetDimension() > 1) cells *= fYaxis.GetNbins() + 2;
  fNcells = cells;
  ResizeArray(cells);
  if (!fSumw2.empty()) fSumw2.assign(cells, 0.0);
}

// Splits "title;x title;y title;z title". Axes without a part keep their title, while an empty
// part clears it: "E;" blanks the x title and leaves y and z alone.
void TH1::SetTitle(const char* title) {
  std::string text = title ? title : "";
  std::string parts[4];
  std::size_t n = 0, start = 0;
  for (;;) {
    std::size_t pos = text.find(';', start);
    // The fourth part takes the rest of the text, so "a;b;c;d;e" gives z the title "d;e".
    if (pos == std::string::npos || n == 3) {
      parts[n++] = text.substr(start);
      break;
    }
    parts[n++] = text.substr(start, pos - start);
    start = pos + 1;
  }
  fTitle = parts[0];
  if (n > 1) fXaxis.SetTitle(parts[1].c_str());
  if (n > 2) fYaxis.SetTitle(parts[2].c_str());
  if (n > 3) fZaxis.SetTitle(parts[3].c_str());
}

Int_t TH1::Fill(Double_t x) {
  return Fill(x, 1.0);
}

// Counts the entry even if x is outside the axis. Returns the bin, or -1 when x landed in the
// underflow or overflow.
Int_t TH1::Fill(Double_t x, Double_t w) {
  fEntries++;
  Int_t bin = fXaxis.FindBin(x);
  if (bin < 0) return -1;
  AddBinContent(bin, w);
  if (!fSumw2.empty()) fSumw2[bin] += w * w;
  // Underflow and overflow keep their content and error but stay out of the running sums.
  if (bin == 0 || bin > fXaxis.GetNbins()) return -1;
  // The sums use |w|, as StatsFromBins does: x = 2 with w = -3 adds 3, 9, 6 and 12.
  Double_t z = std::fabs(w);
  fTsumw += z;
  fTsumw2 += z * z;
  fTsumwx += z * x;
  fTsumwx2 += z * x * x;
  return bin;
}

// Clamps to the underflow or overflow and ignores y and z: with 10 bins, 15 gives 11 and -4 gives
// 0.
Int_t TH1::GetBin(Int_t binx, Int_t, Int_t) const {
  Int_t nx = fXaxis.GetNbins() + 2;
  if (binx < 0) return 0;
  if (binx >= nx) return nx - 1;
  return binx;
}

Double_t TH1::GetBinContent(Int_t bin) const {
  // std::clamp needs an upper bound that is not below the lower one, so a histogram without cells
  // returns early.
  if (fNcells <= 0) return 0;
  bin = std::clamp(bin, 0, fNcells - 1);
  return RetrieveBinContent(bin);
}

void TH1::SetBinContent(Int_t bin, Double_t content) {
  fEntries++;
  // Zeroing the sum of weights makes GetStats recompute from the bins, since the running sums no
  // longer match them.
  fTsumw = 0;
  if (bin < 0 || bin >= fNcells) return;
  UpdateBinContent(bin, content);
}

// Without squared weights the error is the square root of |content|, so a content of 9 gives 3.
Double_t TH1::GetBinError(Int_t bin) const {
  if (fNcells <= 0) return 0;
  bin = std::clamp(bin, 0, fNcells - 1);
  if (!fSumw2.empty()) return std::sqrt(fSumw2[bin]);
  return std::sqrt(std::fabs(RetrieveBinContent(bin)));
}

void TH1::SetBinError(Int_t bin, Double_t error) {
  // Turning on squared weights first lets Sumw2 seed the other cells from their contents, given
  // that there are entries.
  if (fSumw2.empty()) Sumw2();
  if (bin < 0 || bin >= static_cast<Int_t>(fSumw2.size())) return;
  fSumw2[bin] = error * error;
}

Int_t TH1::FindBin(Double_t x, Double_t, Double_t) {
  return fXaxis.FindBin(x);
}

Int_t TH1::FindFixBin(Double_t x, Double_t, Double_t) const {
  return fXaxis.FindFixBin(x);
}

bool TH1::StatsNeedRecompute() const {
  if (fTsumw == 0 && fEntries > 0) return true;
  // The running sums cover the full axis, so a restricted range has to be summed from its bins.
  if (fXaxis.TestBit(TAxis::kAxisRange)) return true;
  return GetDimension() > 1 && fYaxis.TestBit(TAxis::kAxisRange);
}

// Adds to stats, so the caller must clear it first. Each bin counts at its centre, which makes the
// mean and RMS coarser than those from the running sums.
void TH1::StatsFromBins(Double_t* stats) const {
  for (Int_t bin = fXaxis.GetFirst(); bin <= fXaxis.GetLast(); ++bin) {
    Double_t x = fXaxis.GetBinCenter(bin);
    Double_t w = std::fabs(RetrieveBinContent(bin));
    Double_t err = GetBinError(bin);
    stats[0] += w;
    stats[1] += err * err;
    stats[2] += w * x;
    stats[3] += w * x * x;
  }
}

// Fills entries 0 to 3: sum of weights, of squared weights, of w*x and of w*x*x. Entries beyond
// these keep the caller's values.
void TH1::GetStats(Double_t* stats) const {
  std::fill(stats, stats + 4, 0.0);
  if (StatsNeedRecompute()) {
    StatsFromBins(stats);
  } else {
    stats[0] = fTsumw;
    stats[1] = fTsumw2;
    stats[2] = fTsumwx;
    stats[3] = fTsumwx2;
  }
}

void TH1::PutStats(Double_t* stats) {
  fTsumw = stats[0];
  fTsumw2 = stats[1];
  fTsumwx = stats[2];
  fTsumwx2 = stats[3];
}

void TH1::ResetStats() {
  Double_t stats[kNstat] = {0};
  fTsumw = 0;
  fEntries = 1;  // makes GetStats recompute from the bins
  GetStats(stats);
  PutStats(stats);
  fEntries = std::fabs(fTsumw);
  // For weighted fills this is the effective number of entries: four fills of weight 2 give sums 8
  // and 16, and 8 * 8 / 16 = 4.
  if (!fSumw2.empty() && fTsumw > 0 && stats[1] > 0) fEntries = stats[0] * stats[0] / stats[1];
}

Double_t TH1::GetMean(Int_t axis) const {
  if (axis != 1 && axis != 2) return 0;
  Double_t stats[kNstat] = {0};
  GetStats(stats);
  if (stats[0] == 0) return 0;
  // Axis 2 reads entry 4, which TH1::GetStats leaves at the zero set above.
  return stats[axis == 1 ? 2 : 4] / stats[0];
}

Double_t TH1::GetRMS(Int_t axis) const {
  if (axis != 1 && axis != 2) return 0;
  Double_t stats[kNstat] = {0};
  GetStats(stats);
  if (stats[0] == 0) return 0;
  Int_t i = axis == 1 ? 2 : 4;
  Double_t mean = stats[i] / stats[0];
  // The variance is the mean of x*x minus the squared mean: values 1 and 3 give 10/2 - 4 = 1.
  // Rounding can push a tiny variance below zero, hence fabs.
  return std::sqrt(std::fabs(stats[i + 1] / stats[0] - mean * mean));
}

// Adds signed contents and, unlike Integral without bin limits, ignores a range set on the axis.
Double_t TH1::GetSumOfWeights() const {
  Double_t sum = 0;
  for (Int_t bin = 1; bin <= fXaxis.GetNbins(); ++bin) sum += RetrieveBinContent(bin);
  return sum;
}

Double_t TH1::Integral(Option_t* option) const {
  return Integral(fXaxis.GetFirst(), fXaxis.GetLast(), option);
}

Double_t TH1::Integral(Int_t binx1, Int_t binx2, Option_t* option) const {
  bool width = lower(option).find("width") != std::string::npos;
  Int_t nx = fXaxis.GetNbins();
  // The limits are clamped so that underflow and overflow may be included on request; a reversed
  // range sums to 0.
  binx1 = std::max(binx1, 0);
  binx2 = std::min(binx2, nx + 1);
  Double_t sum = 0;
  for (Int_t bin = binx1; bin <= binx2; ++bin) {
    Double_t c = RetrieveBinContent(bin);
    sum += width ? c * fXaxis.GetBinWidth(bin) : c;
  }
  return sum;
}

// A limit set by the user wins over the bins, with -1111 meaning none. Otherwise it finds the
// largest content strictly below maxval: contents 2, 5 and 9 with maxval 9 give 5. If no bin
// qualifies, the result is -FLT_MAX.
Double_t TH1::GetMaximum(Double_t maxval) const {
  if (fMaximum != -1111) return fMaximum;
  Double_t maximum = -FLT_MAX;
  Int_t ylo = GetDimension() > 1 ? fYaxis.GetFirst() : 0,
        yhi = GetDimension() > 1 ? fYaxis.GetLast() : 0;
  for (Int_t by = ylo; by <= yhi; ++by) {
    for (Int_t bx = fXaxis.GetFirst(); bx <= fXaxis.GetLast(); ++bx) {
      Double_t v = RetrieveBinContent(GetBin(bx, by));
      if (v > maximum && v < maxval) maximum = v;
    }
  }
  return maximum;
}

// Mirror of GetMaximum: finds the smallest content strictly above minval, or FLT_MAX if there is
// none.
Double_t TH1::GetMinimum(Double_t minval) const {
  if (fMinimum != -1111) return fMinimum;
  Double_t minimum = FLT_MAX;
  Int_t ylo = GetDimension() > 1 ? fYaxis.GetFirst() : 0,
        yhi = GetDimension() > 1 ? fYaxis.GetLast() : 0;
  for (Int_t by = ylo; by <= yhi; ++by) {
    for (Int_t bx = fXaxis.GetFirst(); bx <= fXaxis.GetLast(); ++bx) {
      Double_t v = RetrieveBinContent(GetBin(bx, by));
      if (v < minimum && v > minval) minimum = v;
    }
  }
  return minimum;
}

// Looks at the contents only, so a limit set by the user has no effect here. The strict comparison
// keeps the first of several equal bins, going along x within each y row.
Int_t TH1::GetMaximumBin() const {
  Double_t maximum = -FLT_MAX;
  Int_t best = GetBin(fXaxis.GetFirst(), GetDimension() > 1 ? fYaxis.GetFirst() : 0);
  Int_t ylo = GetDimension() > 1 ? fYaxis.GetFirst() : 0,
        yhi = GetDimension() > 1 ? fYaxis.GetLast() : 0;
  for (Int_t by = ylo; by <= yhi; ++by) {
    for (Int_t bx = fXaxis.GetFirst(); bx <= fXaxis.GetLast(); ++bx) {
      Int_t bin = GetBin(bx, by);
      Double_t v = RetrieveBinContent(bin);
      if (v > maximum) {
        maximum = v;
        best = bin;
      }
    }
  }
  return best;
}

Int_t TH1::GetMinimumBin() const {
  Double_t minimum = FLT_MAX;
  Int_t best = GetBin(fXaxis.GetFirst(), GetDimension() > 1 ? fYaxis.GetFirst() : 0);
  Int_t ylo = GetDimension() > 1 ? fYaxis.GetFirst() : 0,
        yhi = GetDimension() > 1 ? fYaxis.GetLast() : 0;
  for (Int_t by = ylo; by <= yhi; ++by) {
    for (Int_t bx = fXaxis.GetFirst(); bx <= fXaxis.GetLast(); ++bx) {
      Int_t bin = GetBin(bx, by);
      Double_t v = RetrieveBinContent(bin);
      if (v < minimum) {
        minimum = v;
        best = bin;
      }
    }
  }
  return best;
}

void TH1::Scale(Double_t c1, Option_t* option) {
  bool width = lower(option).find("width") != std::string::npos;
  Double_t stats[kNstat] = {0};
  GetStats(stats);
  Double_t entries = fEntries;
  // Squared weights must be seeded before the contents change. With entries present, a content of
  // 4 scaled by 0.5 becomes 2 with a squared error of 4 * 0.25 = 1, while seeding afterwards would
  // give 2.
  if (fSumw2.empty() && c1 != 1.0) Sumw2();
  Int_t nx = fXaxis.GetNbins() + 2;
  for (Int_t bin = 0; bin < fNcells; ++bin) {
    Double_t factor = c1;
    if (width) {
      // A cell number is binx + nx * biny, with nx counting both extra bins, so remainder and
      // quotient recover the two bins.
      factor /= fXaxis.GetBinWidth(bin % nx);
      if (GetDimension() > 1) factor /= fYaxis.GetBinWidth(bin / nx);
    }
    UpdateBinContent(bin, RetrieveBinContent(bin) * factor);
    if (!fSumw2.empty()) fSumw2[bin] *= factor * factor;
  }
  if (width) {
    fTsumw = 0;  // recomputed from the bins on demand
  } else {
    Double_t a = std::fabs(c1);
    // Entry 1 sums squared weights and scales with c1 squared, the others with |c1|: a factor of
    // -2 multiplies them by 4 and 2.
    for (Int_t i = 0; i < kNstat; ++i) stats[i] *= (i == 1 ? c1 * c1 : a);
    PutStats(stats);
  }
  fEntries = entries;
}

// Clears contents and squared weights whatever the option. "ICE" stops there, "ICES" also clears
// the statistics, and other options such as an empty one also delete the attached functions.
void TH1::Reset(Option_t* option) {
  std::string opt = upper(option);
  std::fill(fSumw2.begin(), fSumw2.end(), 0.0);
  ResetArray();
  if (opt.find('M') != std::string::npos) {
    SetMinimum();
    SetMaximum();
  }
  if (opt.find("ICE") != std::string::npos && opt.find('S') == std::string::npos) return;
  fTsumw = fTsumw2 = fTsumwx = fTsumwx2 = 0;
  fEntries = 0;
  if (opt == "ICES") return;
  fFunctions->Delete();
}

void TH1::Sumw2(Bool_t flag) {
  if (!flag) {
    fSumw2.clear();
    return;
  }
  // A full-sized array means squared weights are already being collected, and seeding again would
  // overwrite them.
  if (static_cast<Int_t>(fSumw2.size()) == fNcells) return;
  fSumw2.assign(fNcells, 0.0);
  if (fEntries > 0) {
    // For unit weights the sum of squares equals the content, so existing errors keep their value.
    for (Int_t bin = 0; bin < fNcells; ++bin) fSumw2[bin] = std::fabs(RetrieveBinContent(bin));
  }
}

void TH1::SetStats(Bool_t stats) {
  SetBit(kNoStats, !stats);
}

void TH1::Draw(Option_t* option) {
  if (gPad != nullptr && lower(option).find("same") == std::string::npos) gPad->Clear();
  AppendPad(option);
}

// Gives null both when the name is not found and when the object found is not a TF1.
TF1* TH1::GetFunction(const char* name) const {
  return dynamic_cast<TF1*>(fFunctions->FindObject(name));
}

// Doubles the range toward x until it fits: 0..10 with x = 35 grows to 0..20 and then to 0..40.
// newMin and newMax are written only on success.
Bool_t TH1::FindNewAxisLimits(const TAxis* axis, Double_t x, Double_t& newMin, Double_t& newMax) {
  Double_t xmin = axis->GetXmin(), xmax = axis->GetXmax();
  // Bins between given edges have no pairs to merge: such an axis keeps its range.
  if (xmin >= xmax || axis->IsVariableBinSize()) return false;
  Double_t range = xmax - xmin;
  Int_t times = 0;
  while (x < xmin) {
    // An infinite x would never fall inside, so the number of doublings is capped.
    if (times++ > 64) return false;
    xmin -= range;
    range *= 2;
  }
  while (x >= xmax) {
    if (times++ > 64) return false;
    xmax += range;
    range *= 2;
  }
  newMin = xmin;
  newMax = xmax;
  return true;
}

// Widens the axis so that x fits while keeping the number of bins, and merges the old bins into
// the wider ones.
void TH1::RebinAxis(Double_t x, TAxis* axis) {
  if (!TestBit(kCanRebin)) return;
  // No range can hold NaN, so extending is switched off instead.
  if (std::isnan(x)) {
    ResetBit(kCanRebin);
    return;
  }
  if (axis->GetXmin() >= axis->GetXmax() || axis->GetNbins() <= 0) return;
  Double_t xmin = 0, xmax = 0;
  if (!FindNewAxisLimits(axis, x, xmin, xmax)) return;

  // axis may point to one of these members, so copies are needed to still find the old bin centres
  // after SetLimits.
  const TAxis oldX = fXaxis, oldY = fYaxis;
  const bool twoD = GetDimension() > 1;
  const Int_t nx = oldX.GetNbins(), ny = twoD ? oldY.GetNbins() : 0;
  // The contents are saved before ResetArray clears them.
  std::vector<Double_t> content(fNcells);
  for (Int_t bin = 0; bin < fNcells; ++bin) content[bin] = RetrieveBinContent(bin);
  const std::vector<Double_t> errors2 = fSumw2;

  axis->SetLimits(xmin, xmax);
  ResetArray();
  std::fill(fSumw2.begin(), fSumw2.end(), 0.0);
  // Under- and overflows are dropped: their meaning changed with the limits.
  for (Int_t by = twoD ? 1 : 0; by <= ny; ++by) {
    for (Int_t bx = 1; bx <= nx; ++bx) {
      Int_t oldBin = bx + (nx + 2) * by;
      // Doubling keeps each old bin within one new bin, so its centre decides the target. Going
      // from 0..10 to 0..40 with 10 bins, old bins 1 to 4 land in new bin 1.
      Int_t ix = fXaxis.FindFixBin(oldX.GetBinCenter(bx));
      Int_t iy = twoD ? fYaxis.FindFixBin(oldY.GetBinCenter(by)) : 0;
      Int_t newBin = GetBin(ix, iy);
      if (content[oldBin] != 0) AddBinContent(newBin, content[oldBin]);
      if (!errors2.empty()) fSumw2[newBin] += errors2[oldBin];
    }
  }
}

// Each key call must be followed directly by its value. Derived classes add their own parts
// through StreamExtraStats and StreamArray, so the cell array comes last.
void TH1::StreamMembers(JsonWriter& out) const {
  TNamed::StreamMembers(out);
  StreamLine(out);
  StreamFill(out);
  StreamMarker(out);
  out.field("fNcells", fNcells);
  out.key("fXaxis");
  out.object(&fXaxis);
  out.key("fYaxis");
  out.object(&fYaxis);
  out.key("fZaxis");
  out.object(&fZaxis);
  out.field("fBarOffset", int(fBarOffset));
  out.field("fBarWidth", int(fBarWidth));
  out.field("fEntries", fEntries);
  out.field("fTsumw", fTsumw);
  out.field("fTsumw2", fTsumw2);
  out.field("fTsumwx", fTsumwx);
  out.field("fTsumwx2", fTsumwx2);
  out.field("fMaximum", fMaximum);
  out.field("fMinimum", fMinimum);
  out.field("fNormFactor", fNormFactor);
  out.emptyArray("fContour");
  out.array("fSumw2", fSumw2);
  out.field("fOption", fOption);
  out.key("fFunctions");
  out.object(fFunctions);
  out.field("fBufferSize", 0);
  out.emptyArray("fBuffer");
  out.field("fBinStatErrOpt", 0);
  out.field("fStatOverflows", 2);
  StreamExtraStats(out);
  out.key("fArray");
  StreamArray(out);
}
