// TAttAxis: the look of an axis (divisions, colours, fonts, sizes, offsets).
#ifndef ROOT_TAttAxis
#define ROOT_TAttAxis

#include "Rtypes.h"

namespace tarn::rootlayer {
class JsonWriter;
}

class TAttAxis {
 public:
  TAttAxis() = default;
  virtual ~TAttAxis() = default;

  Int_t GetNdivisions() const { return fNdivisions; }
  // Sets the number of divisions: n = n1 + 100*n2 + 10000*n3 (primary,
  // secondary, tertiary). With optim false the count is kept exactly
  // (stored negative, as ROOT does).
  virtual void SetNdivisions(Int_t n = 510, Bool_t optim = kTRUE);
  virtual void SetAxisColor(Color_t color = 1) { fAxisColor = color; }
  virtual void SetLabelColor(Color_t color = 1) { fLabelColor = color; }
  virtual void SetLabelFont(Style_t font = 42) { fLabelFont = font; }
  virtual void SetLabelOffset(Float_t offset = 0.005) { fLabelOffset = offset; }
  virtual void SetLabelSize(Float_t size = 0.035) { fLabelSize = size; }
  virtual void SetTickLength(Float_t length = 0.03) { fTickLength = length; }
  virtual void SetTitleOffset(Float_t offset = 1) { fTitleOffset = offset; }
  virtual void SetTitleSize(Float_t size = 0.035) { fTitleSize = size; }
  virtual void SetTitleColor(Color_t color = 1) { fTitleColor = color; }
  virtual void SetTitleFont(Style_t font = 42) { fTitleFont = font; }
  // Writes the attributes into an open JSON object.
  void StreamAttAxis(tarn::rootlayer::JsonWriter& out) const;

 protected:
  Int_t fNdivisions = 510;
  Color_t fAxisColor = 1;
  Color_t fLabelColor = 1;
  Style_t fLabelFont = 42;
  Float_t fLabelOffset = 0.005f;
  Float_t fLabelSize = 0.035f;
  Float_t fTickLength = 0.03f;
  Float_t fTitleOffset = 1;
  Float_t fTitleSize = 0.035f;
  Color_t fTitleColor = 1;
  Style_t fTitleFont = 42;
};

#endif
