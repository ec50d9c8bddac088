// TH1: the base of the binned histograms (TH1F, TH1D, TH1I, TH2F, TH2D). Bins are numbered
// as in ROOT: 0 is the underflow, 1..N the range, N+1 the overflow (per axis).
// Statistics are kept as ROOT 5 keeps them: the sums of |w|, w², |w|·x and
// |w|·x² over the fills that land inside the axis range; SetBinContent resets
// them so that GetMean/GetRMS recompute from the bin contents, and a user range
// on the x axis makes them recompute over the bins inside that range.
// With the bit kCanRebin set, a value outside the range doubles the range (bins
// merged in pairs, bin count kept) until it fits, as ROOT 5 does; an axis of
// given bin edges is never extended (such values go to the under/overflow).
// The histogram owns the fit functions that Fit stores in its function list.
#ifndef ROOT_TH1
#define ROOT_TH1

#include <cfloat>
#include <string>
#include <vector>

#include "TAttFill.h"
#include "TAttLine.h"
#include "TAttMarker.h"
#include "TAxis.h"
#include "TNamed.h"

class TF1;
class TList;

class TH1 : public TNamed, public TAttLine, public TAttFill, public TAttMarker {
 public:
  enum {
    kNoStats = BIT(9),
    kUserContour = BIT(10),
    kCanRebin = BIT(11),
    kLogX = BIT(15),
    kIsZoomed = BIT(16),
    kNoTitle = BIT(17),
    kIsAverage = BIT(18)
  };
  enum { kNstat = 13 };

  ~TH1() override;

  const char* ClassName() const override { return "TH1"; }
  virtual Int_t GetDimension() const { return 1; }

  // Fills x with weight 1 (or w): counts an entry, adds w to x's bin and, when
  // the bin is inside the range, adds to the statistics. Returns the bin, or -1
  // for under/overflow.
  virtual Int_t Fill(Double_t x);
  virtual Int_t Fill(Double_t x, Double_t w);
  // Adds 1 (or w) to a bin's content, nothing else.
  virtual void AddBinContent(Int_t bin) = 0;
  virtual void AddBinContent(Int_t bin, Double_t w) = 0;

  // The global bin number of (binx, biny, binz); binx for a 1-D histogram.
  virtual Int_t GetBin(Int_t binx, Int_t biny = 0, Int_t binz = 0) const;
  // The content of global bin `bin`; a bin below 0 reads the first cell and one
  // past the end the last (ROOT clamps the same way).
  virtual Double_t GetBinContent(Int_t bin) const;
  virtual Double_t GetBinContent(Int_t binx, Int_t biny) const {
    return GetBinContent(GetBin(binx, biny));
  }
  // Sets a bin's content. Counts one entry and resets the statistics so that
  // they are recomputed from the contents (as ROOT does). Bins outside
  // 0..fNcells-1 are ignored.
  virtual void SetBinContent(Int_t bin, Double_t content);
  virtual void SetBinContent(Int_t binx, Int_t biny, Double_t content) {
    SetBinContent(GetBin(binx, biny), content);
  }
  // sqrt(sum of w²) when Sumw2 is on, else sqrt(|content|); bins clamped as in
  // GetBinContent.
  virtual Double_t GetBinError(Int_t bin) const;
  // Sets a bin's error (switches Sumw2 on).
  virtual void SetBinError(Int_t bin, Double_t error);

  // The bin of x (extending the axis when kCanRebin is set) / never extending.
  virtual Int_t FindBin(Double_t x, Double_t y = 0, Double_t z = 0);
  virtual Int_t FindFixBin(Double_t x, Double_t y = 0, Double_t z = 0) const;
  virtual Double_t GetBinCenter(Int_t bin) const { return fXaxis.GetBinCenter(bin); }
  virtual Double_t GetBinLowEdge(Int_t bin) const { return fXaxis.GetBinLowEdge(bin); }
  virtual Double_t GetBinWidth(Int_t bin) const { return fXaxis.GetBinWidth(bin); }
  virtual Int_t GetNbinsX() const { return fXaxis.GetNbins(); }
  virtual Int_t GetNbinsY() const { return fYaxis.GetNbins(); }
  virtual Int_t GetNbinsZ() const { return fZaxis.GetNbins(); }
  // The number of cells including under- and overflows.
  Int_t GetNcells() const { return fNcells; }

  TAxis* GetXaxis() { return &fXaxis; }
  TAxis* GetYaxis() { return &fYaxis; }
  TAxis* GetZaxis() { return &fZaxis; }
  const TAxis* GetXaxis() const { return &fXaxis; }
  const TAxis* GetYaxis() const { return &fYaxis; }
  const TAxis* GetZaxis() const { return &fZaxis; }
  // Axis titles.
  virtual void SetXTitle(const char* title) { fXaxis.SetTitle(title); }
  virtual void SetYTitle(const char* title) { fYaxis.SetTitle(title); }

  // The number of entries: fills and SetBinContent calls, unless set.
  virtual Double_t GetEntries() const { return fEntries; }
  virtual void SetEntries(Double_t n) { fEntries = n; }
  // Mean and RMS along axis 1 (x) or 2 (y, for 2-D histograms); 0 when the sum
  // of weights is 0.
  virtual Double_t GetMean(Int_t axis = 1) const;
  virtual Double_t GetRMS(Int_t axis = 1) const;
  Double_t GetStdDev(Int_t axis = 1) const { return GetRMS(axis); }
  // stats[0..3] = sumw, sumw2, sumwx, sumwx2 (and, for 2-D, [4..6] = sumwy,
  // sumwy2, sumwxy): the kept sums, or sums over the bins when the kept ones
  // were reset or a user range is set on an axis. `stats` holds kNstat values.
  virtual void GetStats(Double_t* stats) const;
  // Replaces the kept sums (same layout as GetStats).
  virtual void PutStats(Double_t* stats);
  // Recomputes the kept sums from the bin contents.
  virtual void ResetStats();
  // Sum of the bin contents inside the range (no under/overflow).
  virtual Double_t GetSumOfWeights() const;
  virtual Double_t Integral(Option_t* option = "") const;
  virtual Double_t Integral(Int_t binx1, Int_t binx2, Option_t* option = "") const;

  // The largest content below maxval over the bins inside the axis ranges, or
  // the value given to SetMaximum.
  virtual Double_t GetMaximum(Double_t maxval = FLT_MAX) const;
  virtual Double_t GetMinimum(Double_t minval = -FLT_MAX) const;
  // The global bin of the largest / smallest content inside the ranges.
  virtual Int_t GetMaximumBin() const;
  virtual Int_t GetMinimumBin() const;
  // Fixes the drawn maximum / minimum; -1111 lets drawing choose.
  virtual void SetMaximum(Double_t maximum = -1111) { fMaximum = maximum; }
  virtual void SetMinimum(Double_t minimum = -1111) { fMinimum = minimum; }

  // Multiplies every content (and error) by c1, keeping the entry count and
  // the mean and RMS; option "width" also divides each bin by its width.
  // Errors are kept per bin from then on (Sumw2 is switched on when c1 != 1),
  // so that a scaled histogram keeps correct errors.
  virtual void Scale(Double_t c1 = 1, Option_t* option = "");
  // Zeroes contents, errors, statistics and entries and deletes the fit
  // functions; "ICE" zeroes only contents and errors, "ICES" also the
  // statistics, "M" also forgets SetMinimum/SetMaximum.
  virtual void Reset(Option_t* option = "");
  // Keeps the sum of squared weights per bin from now on (initialised from
  // the contents).
  virtual void Sumw2(Bool_t flag = kTRUE);
  Int_t GetSumw2N() const { return static_cast<Int_t>(fSumw2.size()); }
  // The sums of squared weights per cell: GetNcells() values with Sumw2 on,
  // empty otherwise.
  std::vector<Double_t> const& GetSumw2() const { return fSumw2; }
  // The values given to SetMaximum / SetMinimum (-1111 when none was).
  Double_t GetMaximumStored() const { return fMaximum; }
  Double_t GetMinimumStored() const { return fMinimum; }
  Double_t GetNormFactor() const { return fNormFactor; }
  // Bar offset and width as fractions of the bin width (stored in 1/1000).
  Float_t GetBarOffset() const { return Float_t(0.001 * fBarOffset); }
  Float_t GetBarWidth() const { return Float_t(0.001 * fBarWidth); }

  // Shows (or hides) the statistics box; hiding sets kNoStats.
  virtual void SetStats(Bool_t stats = kTRUE);
  // Draws onto the current pad; without "SAME" the pad is cleared first.
  void Draw(Option_t* option = "") override;
  void SetOption(Option_t* option = "") { fOption = option ? option : ""; }
  Option_t* GetOption() const { return fOption.c_str(); }

  // Chi-square fit of f1 to the bins whose centre lies in [xmin, xmax] (the
  // whole axis range when xmin >= xmax, the function's range with "R"). Bins
  // with zero error (empty, unweighted) are left out; each bin counts with
  // error sqrt(content) (sqrt(sum w²) with Sumw2). Parameter limits and fixed
  // parameters of f1 are honoured. Options: Q quiet, V verbose, B (limits are
  // always honoured), M search again from the minimum found, R use the
  // function's range, W all errors 1, N do not store the function, 0 do not
  // draw, + add to the stored functions. Returns 0 on success, 4 when the
  // minimiser ran out of iterations, 5 on another minimiser failure, -1 when
  // nothing could be fitted (no function, no data, unsupported option).
  // f1 receives the parameters, errors, chi-square and NDF; a copy is stored
  // in the function list (see GetFunction).
  virtual Int_t Fit(TF1* f1, Option_t* option = "", Option_t* goption = "", Double_t xmin = 0,
                    Double_t xmax = 0);
  // The stored function named `name`, or null.
  TF1* GetFunction(const char* name) const;
  TList* GetListOfFunctions() const { return fFunctions; }
  // A title "title;x title;y title" also sets the axis titles.
  void SetTitle(const char* title = "") override;

  // Extends `axis` (doubling its range until x fits, merging bins in pairs)
  // when kCanRebin is set; a NaN x clears kCanRebin instead.
  virtual void RebinAxis(Double_t x, TAxis* axis);

  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 protected:
  TH1();
  TH1(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup);
  // nbinsx bins between the nbinsx+1 edges in xbins (see TAxis::Set).
  TH1(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins);
  TH1(TH1 const& other);
  TH1& operator=(TH1 const& other);

  // Storage, implemented by the typed histograms.
  virtual Double_t RetrieveBinContent(Int_t bin) const = 0;
  virtual void UpdateBinContent(Int_t bin, Double_t content) = 0;
  virtual void ResizeArray(Int_t ncells) = 0;
  virtual void ResetArray() = 0;
  // Writes the contents as the value of "fArray".
  virtual void StreamArray(tarn::rootlayer::JsonWriter& out) const = 0;
  // Writes the members that a derived dimension adds after TH1's (before fArray).
  virtual void StreamExtraStats(tarn::rootlayer::JsonWriter&) const {}
  // Finds the new limits of an extension; false when x cannot be reached.
  static Bool_t FindNewAxisLimits(const TAxis* axis, Double_t x, Double_t& newMin,
                                  Double_t& newMax);
  // Statistics over the bins (ignoring the kept sums).
  virtual void StatsFromBins(Double_t* stats) const;
  bool StatsNeedRecompute() const;
  // Makes the cell count fit the axes and (re)allocates the arrays.
  void SetupCells();

  Int_t fNcells = 0;
  TAxis fXaxis;
  TAxis fYaxis;
  TAxis fZaxis;
  Short_t fBarOffset = 0;
  Short_t fBarWidth = 1000;
  Double_t fEntries = 0;
  Double_t fTsumw = 0;
  Double_t fTsumw2 = 0;
  Double_t fTsumwx = 0;
  Double_t fTsumwx2 = 0;
  Double_t fMaximum = -1111;
  Double_t fMinimum = -1111;
  Double_t fNormFactor = 0;
  std::vector<Double_t> fSumw2;
  std::string fOption;
  TList* fFunctions;
};

#endif
