/*
 * Writes one object into the payload of a record, taking its values from the JSON text that
 * TBufferJSON makes of it. streamObject checks the class, parses the JSON and hands it to a
 * Streamer, whose object() picks the layout for the class. Bytes are appended strictly in layout
 * order, with each byte count filled in once its object is complete. The layouts and version
 * numbers have to agree with the table in RootStreamerInfo.cc and with what RootObjectReader.cc
 * accepts.
 */
#include "RootObjectWriter.hh"

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages.hh"
#include "RootBuffer.hh"
#include "TBufferJSON.h"
#include "TObject.h"
#include "cetlib/exception.h"

namespace tarn::rootlayer {
namespace {

using nlohmann::json;

constexpr std::uint32_t kInMemory = 0x03000000;  // kIsOnHeap | kNotDeleted, as ROOT writes them
constexpr std::uint32_t kHistogramBits = 0x8;    // kMustCleanup, set on every ROOT histogram

// Every refusal in this code goes through here. As it never returns, callers need no value after
// it.
[[noreturn]] void cannot(std::string const& why) {
  throw cet::exception("FileWriteError") << why;
}

// A missing member is an error, never a default. The reference points into j and is valid only as
// long as j is.
json const& member(json const& j, char const* key) {
  auto it = j.find(key);
  if (it == j.end()) cannot(std::string("the object has no member ") + key);
  return *it;
}

// JSON has no way to write NaN as a number, so null is taken as NaN; other values that are not
// numbers are refused.
double number(json const& j, char const* key) {
  json const& v = member(j, key);
  if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (!v.is_number()) cannot(std::string("member ") + key + " is not a number");
  return v.get<double>();
}

// Goes through double, which holds every 32-bit integer exactly, and drops any fraction: 3.9 gives
// 3.
long long integer(json const& j, char const* key) {
  return static_cast<long long>(number(j, key));
}

// The member has to exist, but a value that is not a string counts as empty.
std::string text(json const& j, char const* key) {
  json const& v = member(j, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Entries that are not numbers become NaN instead of being dropped, so the length and the
// positions stay those of the JSON array.
std::vector<double> numbers(json const& j, char const* key) {
  std::vector<double> out;
  json const& v = member(j, key);
  if (!v.is_array()) cannot(std::string("member ") + key + " is not an array");
  for (json const& e : v)
    out.push_back(e.is_number() ? e.get<double>() : std::numeric_limits<double>::quiet_NaN());
  return out;
}

// One record being streamed: the buffer, the class tags already written, and
// the classes used (for the streamer infos).
class Streamer {
 public:
  Streamer(std::size_t keyLength, std::set<std::string>& classes)
      : tags_(keyLength), classes_(classes) {}

  WriteBuffer& out() { return out_; }

  // An object of one of the supported classes, without a class tag.
  void object(json const& j, std::string const& cls) {
    // Records only the class itself; its bases are added later, when the streamer infos are
    // collected.
    classes_.insert(cls);
    if (cls == "TH1F" || cls == "TH1I" || cls == "TH1D") return histogram1(j, cls);
    if (cls == "TH2F" || cls == "TH2D") return histogram2(j, cls);
    if (cls == "TGraph") return graph(j);
    if (cls == "TGraphErrors") return graphErrors(j);
    if (cls == "TF1") return function(j);
    if (cls == "TF1Parameters") return functionParameters(j);
    if (cls == "TList") return list(j);
    cannot("objects of class " + cls + " cannot be written into a ROOT file");
  }

 private:
  // A nullable pointer: 0, or a byte count, the class tag and the object.
  void pointer(json const& j) {
    if (j.is_null()) return out_.u32(0);
    std::string const cls = text(j, "_typename");
    // The place of the byte count is kept and zero stands in for it, because the length is known
    // only after the tag and the object are written. endObject then fills it in.
    std::size_t const place = out_.size();
    out_.u32(0);
    tags_.write(out_, cls);
    object(j, cls);
    out_.endObject(place);
  }

  void tobject(json const& j, std::uint32_t extraBits = 0) {
    // A version without a byte count, which is how the reader expects a TObject.
    out_.i16(1);
    out_.u32(static_cast<std::uint32_t>(integer(j, "fUniqueID")));
    // Never kIsReferenced (0x10): it would add a process id after the bits.
    out_.u32((static_cast<std::uint32_t>(integer(j, "fBits")) & 0x00ffffef) | kInMemory |
             extraBits);
  }

  void named(json const& j, std::uint32_t extraBits = 0) {
    std::size_t const o = out_.beginObject(1);
    tobject(j, extraBits);
    out_.tstring(text(j, "fName"));
    out_.tstring(text(j, "fTitle"));
    out_.endObject(o);
  }

  void shorts(json const& j, std::initializer_list<char const*> keys) {
    for (char const* k : keys) out_.i16(static_cast<std::int16_t>(integer(j, k)));
  }

  void attributes(json const& j) {
    // Each of the three bases gets its own head, and the 2 has to match the version of TAttLine,
    // TAttFill and TAttMarker in the streamer infos.
    std::size_t o = out_.beginObject(2);
    shorts(j, {"fLineColor", "fLineStyle", "fLineWidth"});
    out_.endObject(o);
    o = out_.beginObject(2);
    shorts(j, {"fFillColor", "fFillStyle"});
    out_.endObject(o);
    o = out_.beginObject(2);
    shorts(j, {"fMarkerColor", "fMarkerStyle"});
    out_.f32(static_cast<float>(number(j, "fMarkerSize")));
    out_.endObject(o);
  }

  void axisAttributes(json const& j) {
    std::size_t const o = out_.beginObject(4);
    out_.i32(static_cast<std::int32_t>(integer(j, "fNdivisions")));
    shorts(j, {"fAxisColor", "fLabelColor", "fLabelFont"});
    for (char const* k :
         {"fLabelOffset", "fLabelSize", "fTickLength", "fTitleOffset", "fTitleSize"})
      out_.f32(static_cast<float>(number(j, k)));
    shorts(j, {"fTitleColor", "fTitleFont"});
    out_.endObject(o);
  }

  // The count and the values only, with no head: the array members of a histogram and an axis are
  // stored bare.
  void arrayD(std::vector<double> const& v) {
    out_.i32(static_cast<std::int32_t>(v.size()));
    for (double d : v) out_.f64(d);
  }

  // A counted array member (double*): a flag byte, then the values.
  void countedD(std::vector<double> const& v, std::size_t n) {
    out_.u8(n > 0 ? 1 : 0);
    // The count has already been written elsewhere, so exactly n values must follow. With two
    // values and n of 3, a zero is added; values beyond n are left out.
    for (std::size_t i = 0; i < n; ++i) out_.f64(i < v.size() ? v[i] : 0.0);
  }

  void axis(json const& j) {
    std::size_t const o = out_.beginObject(10);
    named(j);
    axisAttributes(j);
    out_.i32(static_cast<std::int32_t>(integer(j, "fNbins")));
    out_.f64(number(j, "fXmin"));
    out_.f64(number(j, "fXmax"));
    arrayD(numbers(j, "fXbins"));
    out_.i32(static_cast<std::int32_t>(integer(j, "fFirst")));
    out_.i32(static_cast<std::int32_t>(integer(j, "fLast")));
    out_.u16(static_cast<std::uint16_t>(integer(j, "fBits2")));
    // Tested as a boolean first, because number() refuses JSON booleans; any other kind of value
    // is written as false.
    out_.boolean(member(j, "fTimeDisplay").is_boolean() && member(j, "fTimeDisplay").get<bool>());
    out_.tstring(text(j, "fTimeFormat"));
    out_.u32(0);  // fLabels: the layer's axes carry no bin labels
    out_.u32(0);  // fModLabs
    out_.endObject(o);
  }

  void list(json const& j) {
    // Needed here because histogramBase() calls list() directly and so bypasses the insert in
    // object().
    classes_.insert("TList");
    std::size_t const o = out_.beginObject(5);
    out_.i16(1);
    out_.u32(0);
    out_.u32(kInMemory);
    out_.tstring("");
    json const& arr = member(j, "arr");
    json const& opt = member(j, "opt");
    // Function lists hold fits; anything else in them (drawing decorations)
    // has no writer and is left out, with a warning.
    std::vector<std::size_t> kept;
    // The entries to keep are chosen before anything is written, since their number comes ahead of
    // them in the record.
    for (std::size_t i = 0; i < arr.size(); ++i) {
      std::string const cls = arr[i].is_object() ? text(arr[i], "_typename") : "";
      if (cls == "TF1") {
        kept.push_back(i);
      } else {
        printWarning("TFile::WriteTObject",
                     "a " + (cls.empty() ? std::string("null entry") : cls) +
                         " in a function list is not written (only TF1 are)");
      }
    }
    out_.i32(static_cast<std::int32_t>(kept.size()));
    for (std::size_t i : kept) {
      pointer(arr[i]);
      // Uses the index in the original array: if entries 0 and 2 are kept, they get options 0 and
      // 2. A missing option is written as an empty string.
      out_.tstring(i < opt.size() && opt[i].is_string() ? opt[i].get<std::string>() : "");
    }
    out_.endObject(o);
  }

  void histogramBase(json const& j) {
    std::size_t const o = out_.beginObject(8);
    named(j, kHistogramBits);
    attributes(j);
    out_.i32(static_cast<std::int32_t>(integer(j, "fNcells")));
    for (char const* a : {"fXaxis", "fYaxis", "fZaxis"}) axis(member(j, a));
    shorts(j, {"fBarOffset", "fBarWidth"});
    for (char const* k : {"fEntries", "fTsumw", "fTsumw2", "fTsumwx", "fTsumwx2", "fMaximum",
                          "fMinimum", "fNormFactor"})
      out_.f64(number(j, k));
    arrayD(numbers(j, "fContour"));
    arrayD(numbers(j, "fSumw2"));
    out_.tstring(text(j, "fOption"));
    // Written in place, with no pointer word or class tag, as the streamer info of TH1 declares
    // it; going through pointer() would add bytes that the reader does not expect.
    list(member(j, "fFunctions"));
    out_.i32(0);  // fBufferSize
    // A flag of 0 says that no buffer values follow, which goes with the size of 0 before it.
    out_.u8(0);   // fBuffer: none
    out_.i32(static_cast<std::int32_t>(integer(j, "fBinStatErrOpt")));
    out_.i32(static_cast<std::int32_t>(integer(j, "fStatOverflows")));
    out_.endObject(o);
  }

  // The TArrayF/I/D base: n, then the values in the class's type.
  void cellArray(json const& j, char type) {
    std::vector<double> const v = numbers(j, "fArray");
    // The count is the length of the JSON array, not fNcells.
    out_.i32(static_cast<std::int32_t>(v.size()));
    for (double d : v) {
      if (type == 'F') out_.f32(static_cast<float>(d));
      if (type == 'D') out_.f64(d);
      // Converting NaN or an infinity to an integer is undefined in C++, so such cells are stored
      // as 0.
      if (type == 'I') out_.i32(std::isfinite(d) ? static_cast<std::int32_t>(d) : 0);
    }
  }

  void histogram1(json const& j, std::string const& cls) {
    std::size_t const o = out_.beginObject(3);
    histogramBase(j);
    cellArray(j, cls.back());
    out_.endObject(o);
  }

  void histogram2(json const& j, std::string const& cls) {
    std::size_t const o = out_.beginObject(4);
    std::size_t const o2 = out_.beginObject(5);
    histogramBase(j);
    for (char const* k : {"fScalefactor", "fTsumwy", "fTsumwy2", "fTsumwxy"})
      out_.f64(number(j, k));
    // TH2 has to be closed before the cells, or its byte count would cover the array base that
    // follows it.
    out_.endObject(o2);
    cellArray(j, cls.back());
    out_.endObject(o);
  }

  void graphBody(json const& j) {
    std::size_t const o = out_.beginObject(4);
    named(j);
    attributes(j);
    // fNpoints decides how many values of fX and fY are written, whatever the length of the
    // arrays.
    auto const n = static_cast<std::size_t>(integer(j, "fNpoints"));
    out_.i32(static_cast<std::int32_t>(n));
    countedD(numbers(j, "fX"), n);
    countedD(numbers(j, "fY"), n);
    // Here the list is a real pointer, so null is allowed and the class tag is written.
    pointer(member(j, "fFunctions"));
    out_.u32(0);  // fHistogram: readers make their own frame
    out_.f64(number(j, "fMinimum"));
    out_.f64(number(j, "fMaximum"));
    out_.endObject(o);
  }

  void graph(json const& j) { graphBody(j); }

  void graphErrors(json const& j) {
    // graphBody() is called directly, so object() has recorded only TGraphErrors.
    classes_.insert("TGraph");
    std::size_t const o = out_.beginObject(3);
    graphBody(j);
    auto const n = static_cast<std::size_t>(integer(j, "fNpoints"));
    countedD(numbers(j, "fEX"), n);
    countedD(numbers(j, "fEY"), n);
    out_.endObject(o);
  }

  void vectorD(std::vector<double> const& v) {
    // Version 9 is among those that vectorD() of the reader accepts.
    std::size_t const o = out_.beginObject(9);
    arrayD(v);
    out_.endObject(o);
  }

  void function(json const& j) {
    std::size_t const o = out_.beginObject(12);
    named(j);
    attributes(j);
    out_.f64(number(j, "fXmin"));
    out_.f64(number(j, "fXmax"));
    for (char const* k : {"fNpar", "fNdim", "fNpx", "fType", "fNpfits", "fNDF"})
      out_.i32(static_cast<std::int32_t>(integer(j, k)));
    for (char const* k : {"fChisquare", "fMinimum", "fMaximum"}) out_.f64(number(j, k));
    for (char const* k : {"fParErrors", "fParMin", "fParMax", "fSave"}) vectorD(numbers(j, k));
    out_.boolean(false);  // fNormalized
    out_.f64(number(j, "fNormIntegral"));
    out_.u32(0);  // fFormula: a compiled function has none
    // The parameters are a separate object, which pointer() sends to functionParameters() by its
    // type name.
    pointer(member(j, "fParams"));
    out_.u32(0);  // fComposition
    out_.endObject(o);
  }

  void functionParameters(json const& j) {
    std::size_t const o = out_.beginObject(1);
    vectorD(numbers(j, "fParameters"));
    std::size_t const names = out_.beginObject(9);
    json const& v = member(j, "fParNames");
    out_.i32(static_cast<std::int32_t>(v.size()));
    // A name that is not a string is written as an empty one, so the count before the names still
    // holds.
    for (json const& s : v) out_.tstring(s.is_string() ? s.get<std::string>() : "");
    out_.endObject(names);
    out_.endObject(o);
  }

  WriteBuffer out_;
  ClassTags tags_;
  // The caller's own set, which has to outlive the Streamer. Names are only added, so one set can
  // gather the classes of several records.
  std::set<std::string>& classes_;
};

}  // namespace

// Narrower than object(): TF1, TF1Parameters and TList are written only as parts of another
// object.
bool canStream(std::string const& c) {
  return c == "TH1F" || c == "TH1I" || c == "TH1D" || c == "TH2F" || c == "TH2D" || c == "TGraph" ||
         c == "TGraphErrors";
}

std::string streamObject(TObject const& obj, std::size_t keyLength,
                         std::set<std::string>& classes) {
  std::string const cls = obj.ClassName();
  // Refuses the class before any JSON is made, so an unsupported object costs nothing more.
  if (!canStream(cls)) cannot("objects of class " + cls + " cannot be written into a ROOT file");
  json const j = json::parse(TBufferJSON::ToJSON(&obj));
  Streamer s(keyLength, classes);
  s.object(j, cls);
  return s.out().take();
}

}  // namespace tarn::rootlayer
