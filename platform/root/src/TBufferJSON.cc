/*
 * Renders one object and its members as ROOT JSON text.
 */
#include "TBufferJSON.h"

#include "JsonWriter.hh"
#include "TObject.h"

std::string TBufferJSON::ToJSON(const TObject* obj, Int_t) {
  tarn::rootlayer::JsonWriter out;
  out.object(obj);
  return out.take();
}
