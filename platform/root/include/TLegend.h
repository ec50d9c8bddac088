// TLegend: a box of labelled entries drawn on a pad, each showing the line,
// fill or marker of the object it stands for ("l", "f", "p" in its option) or
// only text (a header, option "h"). The entry copies the object's line, fill
// and marker attributes when it is added, so the legend keeps its look after
// the object is gone or replaced. Corners are in the pad's NDC (option
// "brNDC"); a text size of 0 (the default) lets the viewer fit the text to
// the rows, which keeps labels readable in small pads.
#ifndef ROOT_TLegend
#define ROOT_TLegend

#include <string>
#include <vector>

#include "TAttFill.h"
#include "TAttLine.h"
#include "TAttMarker.h"
#include "TObject.h"

class TLegend : public TObject, public TAttLine, public TAttFill {
 public:
  // A legend in the NDC box (x1, y1)-(x2, y2) of the pad it is drawn on, with
  // an optional header line.
  TLegend(Double_t x1, Double_t y1, Double_t x2, Double_t y2, const char* header = "",
          Option_t* option = "brNDC");

  const char* ClassName() const override { return "TLegend"; }
  const char* GetName() const override { return "TPave"; }
  // Adds an entry labelled label in the style of obj (may be null: text
  // only); option holds "l", "f", "p" and/or "e" as in ROOT.
  void AddEntry(const TObject* obj, const char* label, Option_t* option = "lpf");
  // Sets (or replaces) the header line, the first entry.
  void SetHeader(const char* header);
  // The header text; empty without one.
  std::string GetHeader() const;
  Int_t GetNRows() const { return static_cast<Int_t>(fEntries.size()); }
  // The label of entry i (0 = first, the header when there is one); empty
  // when out of range.
  std::string GetEntryLabel(Int_t i) const;
  void SetNColumns(Int_t n) { fNColumns = n < 1 ? 1 : n; }
  void SetBorderSize(Int_t size) { fBorderSize = size; }
  void SetTextSize(Float_t size) { fTextSize = size; }
  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 private:
  struct Entry {
    std::string label;
    std::string option;
    Color_t lineColor = 1, fillColor = 0, markerColor = 1;
    Style_t lineStyle = 1, fillStyle = 0, markerStyle = 1;
    Width_t lineWidth = 1;
    Size_t markerSize = 1;
  };
  static void StreamEntry(tarn::rootlayer::JsonWriter& out, Entry const& e);

  Double_t fX1NDC, fY1NDC, fX2NDC, fY2NDC;
  std::string fOption;
  Int_t fBorderSize = 1;
  Float_t fTextSize = 0;
  Int_t fNColumns = 1;
  std::vector<Entry> fEntries;
};

#endif
