// tarn::rootlayer::THistArray<Base, T>: the bin storage shared by the typed
// histograms (TH1F, TH1D, TH1I, TH2F, TH2D): one T per cell, kept in a vector
// of fNcells values, with the conversion rule of T (BinValue) applied when a
// content is stored or added. A typed histogram is this template over its
// dimension's base plus its constructors and class name.
#ifndef ROOT_THistArray
#define ROOT_THistArray

#include <cmath>
#include <utility>
#include <vector>

#include "Rtypes.h"

namespace tarn::rootlayer {

class JsonWriter;

// How a double is stored in a bin of type T: floats and doubles by conversion;
// integers truncated and saturated at ±2147483647 (NaN stored as 0), as ROOT
// stores integer bins.
template <class T>
struct BinValue {
  static T store(Double_t v) { return static_cast<T>(v); }
  static T add(T current, Double_t w) { return static_cast<T>(current + w); }
};

template <>
struct BinValue<Int_t> {
  static constexpr Double_t kLimit = 2147483647.0;
  static Int_t store(Double_t v) {
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return static_cast<Int_t>(kLimit);
    if (v <= -kLimit) return static_cast<Int_t>(-kLimit);
    return static_cast<Int_t>(v);
  }
  // The weight is truncated to an integer before it is added.
  static Int_t add(Int_t current, Double_t w) {
    return store(static_cast<Double_t>(current) + store(w));
  }
};

// Writes the contents as a JSON array (JsonWriter.cc instantiates it for the
// bin types of the layer).
template <class T>
void streamBinArray(JsonWriter& out, std::vector<T> const& values);

template <class Base, class T>
class THistArray : public Base {
 public:
  // Adds 1 (or w) to a bin's content; bins outside 0..fNcells-1 are ignored.
  void AddBinContent(Int_t bin) override { AddBinContent(bin, 1.0); }
  void AddBinContent(Int_t bin, Double_t w) override {
    if (bin >= 0 && bin < this->fNcells) fArray[bin] = BinValue<T>::add(fArray[bin], w);
  }
  // The contents, GetNcells() values (global bin order); the writable form is
  // for readers that rebuild a histogram from stored contents.
  const T* GetArray() const { return fArray.data(); }
  T* GetArray() { return fArray.data(); }

 protected:
  THistArray() { this->SetupCells(); }
  // Forwards to a constructor of Base, then allocates the cells its axes need.
  template <class A0, class... A>
  explicit THistArray(A0&& a0, A&&... a) : Base(std::forward<A0>(a0), std::forward<A>(a)...) {
    this->SetupCells();
  }
  THistArray(THistArray const&) = default;
  THistArray& operator=(THistArray const&) = default;

  Double_t RetrieveBinContent(Int_t bin) const override { return fArray[bin]; }
  void UpdateBinContent(Int_t bin, Double_t content) override {
    fArray[bin] = BinValue<T>::store(content);
  }
  void ResizeArray(Int_t ncells) override { fArray.assign(ncells, T(0)); }
  void ResetArray() override { fArray.assign(fArray.size(), T(0)); }
  void StreamArray(JsonWriter& out) const override { streamBinArray(out, fArray); }

 private:
  std::vector<T> fArray;
};

}  // namespace tarn::rootlayer

#endif
