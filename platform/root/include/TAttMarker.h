// TAttMarker: marker colour, style and size of a drawable object.
#ifndef ROOT_TAttMarker
#define ROOT_TAttMarker

#include "Rtypes.h"

namespace tarn::rootlayer {
class JsonWriter;
}

class TAttMarker {
 public:
  TAttMarker() = default;
  TAttMarker(Color_t color, Style_t style, Size_t size)
      : fMarkerColor(color), fMarkerStyle(style), fMarkerSize(size) {}
  virtual ~TAttMarker() = default;

  Color_t GetMarkerColor() const { return fMarkerColor; }
  Style_t GetMarkerStyle() const { return fMarkerStyle; }
  Size_t GetMarkerSize() const { return fMarkerSize; }
  virtual void SetMarkerColor(Color_t color) { fMarkerColor = color; }
  virtual void SetMarkerStyle(Style_t style) { fMarkerStyle = style; }
  virtual void SetMarkerSize(Size_t size) { fMarkerSize = size; }
  // Writes fMarkerColor, fMarkerStyle, fMarkerSize into an open JSON object.
  void StreamMarker(tarn::rootlayer::JsonWriter& out) const;

 protected:
  Color_t fMarkerColor = 1;
  Style_t fMarkerStyle = 1;
  Size_t fMarkerSize = 1;
};

#endif
