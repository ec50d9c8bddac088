/*
 * Supplies the behaviour drawable and named objects share: identity, status bits, a class-name
 * test, drawing and JSON output. Drawing hands an object to the current pad and sets kMustCleanup;
 * the destructor reads that bit and has gROOT drop the pointer from the canvases. For JSON,
 * WriteJSON opens and closes the object while the virtual StreamMembers fills it, and the
 * attribute classes add their own groups of fields.
 */
#include "TObject.h"

#include <cstdio>
#include <cstring>

#include "JsonWriter.hh"
#include "TAttAxis.h"
#include "TAttFill.h"
#include "TAttLine.h"
#include "TAttMarker.h"
#include "TNamed.h"
#include "TPad.h"
#include "TROOT.h"

using tarn::rootlayer::JsonWriter;

namespace {

// The classes of the layer and their bases, for InheritsFrom.
struct ClassBase {
  const char* name;
  const char* base;
};
// Each name has one row and one base, so a lookup follows a single chain. A class without a row
// ends the walk after its own name is compared.
constexpr ClassBase kHierarchy[] = {
    {"TNamed", "TObject"},
    {"TAxis", "TNamed"},
    {"TH1", "TNamed"},
    {"TH1F", "TH1"},
    {"TH1I", "TH1"},
    {"TH2", "TH1"},
    {"TH2F", "TH2"},
    {"TGraph", "TNamed"},
    {"TF1", "TNamed"},
    {"TH1D", "TH1"},
    {"TH2D", "TH2"},
    {"TGraphErrors", "TGraph"},
    {"TCollection", "TObject"},
    {"TSeqCollection", "TCollection"},
    {"TList", "TSeqCollection"},
    {"TVirtualPad", "TObject"},
    {"TPad", "TVirtualPad"},
    {"TCanvas", "TPad"},
    {"TApplication", "TObject"},
    {"TSystem", "TNamed"},
    {"TROOT", "TNamed"},
};

const char* baseOf(const char* name) {
  for (auto const& entry : kHierarchy) {
    if (std::strcmp(entry.name, name) == 0) return entry.base;
  }
  return nullptr;
}

}  // namespace

TObject::TObject() : fUniqueID(0), fBits(0) {}

// Both masked bits belong to one particular object: the copy has been added to no pad, so it must
// not inherit the mark that says it has.
TObject::TObject(TObject const& other)
    : fUniqueID(other.fUniqueID), fBits(other.fBits & ~(kMustCleanup | kCanDelete)) {}

TObject& TObject::operator=(TObject const& other) {
  if (this != &other) {
    fUniqueID = other.fUniqueID;
    // The target keeps its own kMustCleanup, since pads may still list it; taking the source's bit
    // could leave a dangling pointer there later.
    fBits = (fBits & kMustCleanup) | (other.fBits & ~(kMustCleanup | kCanDelete));
  }
  return *this;
}

TObject::~TObject() {
  // The derived parts are already destroyed here, so virtual calls on this object reach TObject's
  // versions; the removal has to work by address.
  if (TestBit(kMustCleanup)) gROOT->RecursiveRemove(this);
}

const char* TObject::GetName() const {
  return ClassName();
}

const char* TObject::GetTitle() const {
  return "";
}

const char* TObject::ClassName() const {
  return "TObject";
}

// For a TH2F asked about "TH1", the loop compares TH2F, TH2, then TH1 and returns true.
Bool_t TObject::InheritsFrom(const char* classname) const {
  if (classname == nullptr) return false;
  for (const char* name = ClassName(); name != nullptr; name = baseOf(name)) {
    if (std::strcmp(name, classname) == 0) return true;
  }
  return false;
}

void TObject::Draw(Option_t* option) {
  AppendPad(option);
}

void TObject::AppendPad(Option_t* option) {
  if (gPad == nullptr) gROOT->MakeDefCanvas();
  // Set before the pad takes the pointer, so that destroying the object later removes it from the
  // lists.
  SetBit(kMustCleanup);
  if (auto* pad = dynamic_cast<TPad*>(gPad)) pad->Add(this, option);
}

void TObject::Clear(Option_t*) {}

void TObject::RecursiveRemove(TObject*) {}

void TObject::Print(Option_t*) const {
  std::printf("OBJ: %s\t%s\n", ClassName(), GetName());
}

void TObject::SetBit(UInt_t f, Bool_t set) {
  if (set) {
    SetBit(f);
  } else {
    ResetBit(f);
  }
}

void TObject::WriteJSON(JsonWriter& out) const {
  out.beginTyped(ClassName());
  StreamMembers(out);
  out.endObject();
}

void TObject::StreamMembers(JsonWriter& out) const {
  out.field("fUniqueID", fUniqueID);
  out.field("fBits", fBits & kBitMask);
}

TNamed::TNamed(const char* name, const char* title)
    : fName(name ? name : ""), fTitle(title ? title : "") {}

void TNamed::SetName(const char* name) {
  fName = name ? name : "";
}

void TNamed::SetTitle(const char* title) {
  fTitle = title ? title : "";
}

void TNamed::SetNameTitle(const char* name, const char* title) {
  SetName(name);
  SetTitle(title);
}

void TNamed::Print(Option_t*) const {
  std::printf("OBJ: %s\t%s\t%s\n", ClassName(), GetName(), GetTitle());
}

void TNamed::StreamMembers(JsonWriter& out) const {
  TObject::StreamMembers(out);
  out.field("fName", fName);
  out.field("fTitle", fTitle);
}

void TAttLine::StreamLine(JsonWriter& out) const {
  out.field("fLineColor", int(fLineColor));
  out.field("fLineStyle", int(fLineStyle));
  out.field("fLineWidth", int(fLineWidth));
}

void TAttFill::StreamFill(JsonWriter& out) const {
  out.field("fFillColor", int(fFillColor));
  out.field("fFillStyle", int(fFillStyle));
}

void TAttMarker::StreamMarker(JsonWriter& out) const {
  out.field("fMarkerColor", int(fMarkerColor));
  out.field("fMarkerStyle", int(fMarkerStyle));
  out.field("fMarkerSize", fMarkerSize);
}

void TAttAxis::SetNdivisions(Int_t n, Bool_t optim) {
  // Without optim the stored value is never positive: 510 and -510 both become -510. With optim, n
  // keeps its sign.
  fNdivisions = optim ? n : -(n < 0 ? -n : n);
}

void TAttAxis::StreamAttAxis(JsonWriter& out) const {
  out.field("fNdivisions", fNdivisions);
  out.field("fAxisColor", int(fAxisColor));
  out.field("fLabelColor", int(fLabelColor));
  out.field("fLabelFont", int(fLabelFont));
  out.field("fLabelOffset", fLabelOffset);
  out.field("fLabelSize", fLabelSize);
  out.field("fTickLength", fTickLength);
  out.field("fTitleOffset", fTitleOffset);
  out.field("fTitleSize", fTitleSize);
  out.field("fTitleColor", int(fTitleColor));
  out.field("fTitleFont", int(fTitleFont));
}
