// The JSON arrays of the typed histograms' bin contents.
#include "THistArray.h"

#include "JsonWriter.hh"

namespace tarn::rootlayer {

template <class T>
void streamBinArray(JsonWriter& out, std::vector<T> const& values) {
  out.beginArray();
  for (T v : values) out.value(v);
  out.endArray();
}

template void streamBinArray<Float_t>(JsonWriter&, std::vector<Float_t> const&);
template void streamBinArray<Double_t>(JsonWriter&, std::vector<Double_t> const&);
template void streamBinArray<Int_t>(JsonWriter&, std::vector<Int_t> const&);

}  // namespace tarn::rootlayer
