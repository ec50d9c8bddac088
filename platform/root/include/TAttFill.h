// TAttFill: fill colour and style of a drawable object.
#ifndef ROOT_TAttFill
#define ROOT_TAttFill

#include "Rtypes.h"

namespace tarn::rootlayer {
class JsonWriter;
}

class TAttFill {
 public:
  TAttFill() = default;
  TAttFill(Color_t color, Style_t style) : fFillColor(color), fFillStyle(style) {}
  virtual ~TAttFill() = default;

  Color_t GetFillColor() const { return fFillColor; }
  Style_t GetFillStyle() const { return fFillStyle; }
  virtual void SetFillColor(Color_t color) { fFillColor = color; }
  virtual void SetFillStyle(Style_t style) { fFillStyle = style; }
  // Writes fFillColor, fFillStyle into an open JSON object.
  void StreamFill(tarn::rootlayer::JsonWriter& out) const;

 protected:
  Color_t fFillColor = 1;
  Style_t fFillStyle = 0;
};

#endif
