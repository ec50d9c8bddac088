/*
 * Collects the rows of a legend and writes them as JSON in the form of ROOT's TLegend. Adding an
 * entry copies the drawing attributes of the object at that moment, so later changes to the object
 * do not reach the legend. The header is an ordinary row with option "h" kept at the front, which
 * is how the header methods recognise it. Streaming writes the legend's own box and text settings
 * first, then the rows in their stored order.
 */
#include "TLegend.h"

#include "JsonWriter.hh"

using tarn::rootlayer::JsonWriter;

TLegend::TLegend(Double_t x1, Double_t y1, Double_t x2, Double_t y2, const char* header,
                 Option_t* option)
    : TAttLine(1, 1, 1),
      TAttFill(0, 1001),
      fX1NDC(x1),
      fY1NDC(y1),
      fX2NDC(x2),
      fY2NDC(y2),
      fOption(option ? option : "brNDC") {
  // An empty header adds no row, so the first AddEntry becomes row 0.
  if (header != nullptr && *header != '\0') SetHeader(header);
}

// The three casts are independent, so an object passes on just the attribute groups it inherits. A
// null object fails all of them and leaves a row with default attributes and its label.
void TLegend::AddEntry(const TObject* obj, const char* label, Option_t* option) {
  Entry e;
  e.label = label ? label : "";
  e.option = option ? option : "";
  if (auto const* line = dynamic_cast<const TAttLine*>(obj)) {
    e.lineColor = line->GetLineColor();
    e.lineStyle = line->GetLineStyle();
    e.lineWidth = line->GetLineWidth();
  }
  if (auto const* fill = dynamic_cast<const TAttFill*>(obj)) {
    e.fillColor = fill->GetFillColor();
    e.fillStyle = fill->GetFillStyle();
  }
  if (auto const* marker = dynamic_cast<const TAttMarker*>(obj)) {
    e.markerColor = marker->GetMarkerColor();
    e.markerStyle = marker->GetMarkerStyle();
    e.markerSize = marker->GetMarkerSize();
  }
  fEntries.push_back(e);
}

// Replaces an existing header, otherwise inserts one and moves the other rows down by one. Setting
// it twice therefore leaves a single header row.
void TLegend::SetHeader(const char* header) {
  Entry e;
  e.label = header ? header : "";
  e.option = "h";
  if (!fEntries.empty() && fEntries.front().option == "h")
    fEntries.front() = e;
  else
    fEntries.insert(fEntries.begin(), e);
}

// The option alone marks the header, so a first row added through AddEntry with option "h" is
// returned as well.
std::string TLegend::GetHeader() const {
  return !fEntries.empty() && fEntries.front().option == "h" ? fEntries.front().label : "";
}

// The header counts as a row: once it is set, index 0 returns its text. An index out of range
// returns an empty string.
std::string TLegend::GetEntryLabel(Int_t i) const {
  return i >= 0 && i < GetNRows() ? fEntries[static_cast<std::size_t>(i)].label : "";
}

void TLegend::StreamEntry(JsonWriter& out, Entry const& e) {
  out.beginTyped("TLegendEntry");
  out.field("fUniqueID", 0);
  out.field("fBits", 0);
  // Text attributes of 0: the legend's own are used.
  out.field("fTextAlign", 0);
  out.field("fTextAngle", 0.0);
  out.field("fTextColor", 0);
  out.field("fTextFont", 0);
  out.field("fTextSize", 0.0);
  out.field("fLineColor", int(e.lineColor));
  out.field("fLineStyle", int(e.lineStyle));
  out.field("fLineWidth", int(e.lineWidth));
  out.field("fFillColor", int(e.fillColor));
  out.field("fFillStyle", int(e.fillStyle));
  out.field("fMarkerColor", int(e.markerColor));
  out.field("fMarkerStyle", int(e.markerStyle));
  out.field("fMarkerSize", e.markerSize);
  // The object itself is not written; the line, fill and marker values above carry its look.
  out.key("fObject");
  out.null();
  out.field("fLabel", e.label);
  out.field("fOption", e.option);
  out.endObject();
}

void TLegend::StreamMembers(JsonWriter& out) const {
  TObject::StreamMembers(out);
  StreamLine(out);
  StreamFill(out);
  // Both sets of corner fields get the same normalised coordinates.
  out.field("fX1", fX1NDC);
  out.field("fY1", fY1NDC);
  out.field("fX2", fX2NDC);
  out.field("fY2", fY2NDC);
  out.field("fX1NDC", fX1NDC);
  out.field("fY1NDC", fY1NDC);
  out.field("fX2NDC", fX2NDC);
  out.field("fY2NDC", fY2NDC);
  out.field("fBorderSize", fBorderSize);
  out.field("fInit", 1);
  out.field("fShadowColor", 1);
  out.field("fCornerRadius", 0.0);
  out.field("fOption", fOption);
  out.field("fName", "TPave");
  out.field("fTextAlign", 12);
  out.field("fTextAngle", 0.0);
  out.field("fTextColor", 1);
  out.field("fTextFont", 42);
  out.field("fTextSize", fTextSize);
  out.key("fPrimitives");
  out.beginTyped("TList");
  out.field("name", "TList");
  out.key("arr");
  out.beginArray();
  for (Entry const& e : fEntries) StreamEntry(out, e);
  out.endArray();
  out.key("opt");
  out.beginArray();
  // The option list must be as long as the array of rows, so each row gets an empty string.
  for (std::size_t i = 0; i < fEntries.size(); ++i) out.value("");
  out.endArray();
  out.endObject();
  out.field("fEntrySeparation", 0.1f);
  out.field("fMargin", 0.25f);
  out.field("fNColumns", fNColumns);
  out.field("fColumnSeparation", 0.0f);
}
