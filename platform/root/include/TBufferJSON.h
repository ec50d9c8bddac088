// TBufferJSON: writes objects in ROOT's JSON form, the form that ROOT's own
// TBufferJSON writes and JSROOT reads and draws: one JSON object per object with
// "_typename", "fUniqueID", "fBits" and the class's members in ROOT's order.
// Infinite numbers are written as ±2e308 and NaN as null, as ROOT does; an
// object met twice is written twice (no "$ref").
#ifndef ROOT_TBufferJSON
#define ROOT_TBufferJSON

#include <string>

#include "Rtypes.h"

class TObject;

class TBufferJSON {
 public:
  // The JSON form of obj ("null" for a null pointer). compact is accepted for
  // ROOT's signature; the output is always compact.
  static std::string ToJSON(const TObject* obj, Int_t compact = 0);
  static std::string ConvertToJSON(const TObject* obj, Int_t compact = 0) {
    return ToJSON(obj, compact);
  }
};

#endif
