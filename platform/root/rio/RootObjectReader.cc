/*
 * Turns the payload of one record into a JSON object by walking the bytes once from front to back.
 * readObject builds a Reader for that payload, and top() starts at object(), which picks the
 * method for the class name. Those methods call each other for bases and members and come back
 * through pointer() and object() for nested objects. They share the read position, the class names
 * met so far and the nesting depth, so each call has to consume exactly its own bytes or the next
 * one starts at the wrong place.
 */
#include "RootObjectReader.hh"

#include <map>
#include <vector>

#include "RootBuffer.hh"
#include "cetlib/exception.h"

namespace tarn::rootlayer {
namespace {

using nlohmann::json;

// The top object counts as 1. A TH1F with a fit reaches 4: the histogram, its function list, the
// TF1 and the TF1Parameters. The seventeenth level fails.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxClassName = 256;
// When this bit is set in a TObject's bits, two more bytes follow them; tobject() has to consume
// these.
constexpr std::uint32_t kIsReferenced = 0x10;

// One Reader serves one record, because the position, the tag map and the depth all belong to that
// payload.
class Reader {
 public:
  Reader(std::string_view payload, std::string const& cls, std::size_t keyLength)
      : in_(payload.data(), payload.size(), "the " + cls + " record"), keyLength_(keyLength) {}

  // Requires the object to use up the whole payload; a single byte left over is a failure, not
  // something to ignore.
  json top(std::string const& cls) {
    json j = object(cls);
    if (in_.left() != 0)
      in_.fail("the object ends " + std::to_string(in_.left()) + " bytes before the record does");
    return j;
  }

 private:
  // An object of a known class (no class tag), or a failure for another.
  json object(std::string const& cls) {
    // The failure path leaves depth_ raised, which does no harm because the exception also ends
    // the Reader.
    if (++depth_ > kMaxDepth)
      in_.fail("objects are nested more than " + std::to_string(kMaxDepth) + " deep");
    // The name is kept as given, so a THashList stays a THashList here although list() parses it
    // as a TList.
    json j = {{"_typename", cls}};
    if (cls == "TH1F" || cls == "TH1I" || cls == "TH1D")
      histogram1(j, cls);
    else if (cls == "TH2F" || cls == "TH2D")
      histogram2(j, cls);
    else if (cls == "TGraph")
      graph(j);
    else if (cls == "TGraphErrors")
      graphErrors(j);
    else if (cls == "TF1")
      function(j);
    else if (cls == "TF1Parameters")
      functionParameters(j);
    else if (cls == "TList" || cls == "THashList")
      list(j);
    else if (cls == "TObjString")
      objString(j);
    else
      in_.fail("objects of class " + cls + " cannot be read");
    --depth_;
    return j;
  }

  // Keep this list in step with the branches of object(). A class named only here makes a pointer
  // to it fail; a class with only a branch there is skipped when a pointer leads to it.
  static bool knows(std::string const& cls) {
    for (char const* c : {"TH1F", "TH1I", "TH1D", "TH2F", "TH2D", "TGraph", "TGraphErrors", "TF1",
                          "TF1Parameters", "TList", "THashList", "TObjString"})
      if (cls == c) return true;
    return false;
  }

  // The head of a versioned object whose version must be one of `versions`.
  std::size_t begin(char const* cls, std::initializer_list<int> versions) {
    // Receives the position at which the object has to stop; the caller keeps it and hands it to
    // endObject after the last member.
    std::size_t end = 0;
    int const v = in_.beginObject(end, cls);
    for (int ok : versions)
      if (v == ok) return end;
    in_.fail(std::string("version ") + std::to_string(v) + " of class " + cls +
             " is not supported");
  }

  // A nullable pointer: null, or an object of a known class, or (for another
  // class) null after skipping it.
  json pointer() {
    std::size_t const start = in_.pos();
    std::uint32_t const head = in_.u32();
    if (head == 0) return nullptr;
    // A non-zero word without the byte count bit refers back to an earlier object. The position is
    // put back first, so that it stands on that word when the failure is raised.
    if ((head & kByteCountMask) == 0) {
      in_.seek(start);
      in_.fail("references to objects read before are not supported");
    }
    std::size_t const n = head & ~kByteCountMask;
    // The count starts after its own word: with the word at 100 and a count of 50, the object ends
    // at 154. Checking it first keeps the seek to end inside the record.
    if (n > in_.left()) in_.fail("a pointer claims more bytes than the record holds");
    std::size_t const end = in_.pos() + n;
    std::string const cls = classTag();
    if (!knows(cls)) {
      // classTag() has already run, so the name of a skipped class is remembered and later tags
      // can refer to it.
      in_.seek(end);
      return nullptr;
    }
    json j = object(cls);
    if (in_.pos() != end)
      in_.fail("an object of class " + cls + " does not end where its byte count says");
    return j;
  }

  // The first object of a class carries the new-class tag and the name; later ones carry only a
  // number that leads back to that first tag.
  std::string classTag() {
    std::size_t const at = in_.pos();
    std::uint32_t const tag = in_.u32();
    if (tag == kNewClassTag) {
      std::string cls = in_.cstring(kMaxClassName);
      // Keys count from the start of the record's key, not of the payload. With a key of 60 bytes
      // and the tag at offset 100, the name is stored under 160 plus kMapOffset.
      tags_[static_cast<std::uint32_t>(keyLength_ + at + kMapOffset)] = cls;
      return cls;
    }
    if ((tag & kClassMask) == 0) in_.fail("a class tag is missing");
    // Without the class bit, the tag is the same number that was used as the key when the name was
    // stored.
    auto it = tags_.find(tag & ~kClassMask);
    if (it == tags_.end()) in_.fail("a class tag refers to no class named before");
    return it->second;
  }

  // The writer gives a TObject a bare version with no byte count, unlike the other classes, hence
  // the extra argument to beginObject.
  void tobject(json& j) {
    std::size_t end = 0;
    in_.beginObject(end, "TObject", true);
    j["fUniqueID"] = in_.u32();
    std::uint32_t const bits = in_.u32();
    // Keeps the low 24 bits and drops the in-memory flags above them: 0x03000008 becomes 0x8.
    j["fBits"] = bits & 0x00ffffff;
    if (bits & kIsReferenced) in_.u16();  // the process id of a referenced object
    in_.endObject(end, "TObject");
  }

  // Members of a base go into the same JSON object as those of the derived class, so nothing is
  // nested for inheritance.
  void named(json& j) {
    std::size_t const end = begin("TNamed", {1});
    tobject(j);
    j["fName"] = in_.tstring();
    j["fTitle"] = in_.tstring();
    in_.endObject(end, "TNamed");
  }

  // Reads in the order of the keys, so the order of a caller's list is the record layout and
  // cannot be rearranged.
  void shorts(json& j, std::initializer_list<char const*> keys) {
    for (char const* k : keys) j[k] = in_.i16();
  }

  // Three bases in a row, each with its own head. The members read are the same for either
  // accepted version.
  void attributes(json& j) {
    std::size_t end = begin("TAttLine", {1, 2});
    shorts(j, {"fLineColor", "fLineStyle", "fLineWidth"});
    in_.endObject(end, "TAttLine");
    end = begin("TAttFill", {1, 2});
    shorts(j, {"fFillColor", "fFillStyle"});
    in_.endObject(end, "TAttFill");
    end = begin("TAttMarker", {2, 3});
    shorts(j, {"fMarkerColor", "fMarkerStyle"});
    j["fMarkerSize"] = in_.f32();
    in_.endObject(end, "TAttMarker");
  }

  void axisAttributes(json& j) {
    std::size_t const end = begin("TAttAxis", {4});
    j["fNdivisions"] = in_.i32();
    shorts(j, {"fAxisColor", "fLabelColor", "fLabelFont"});
    for (char const* k :
         {"fLabelOffset", "fLabelSize", "fTickLength", "fTitleOffset", "fTitleSize"})
      j[k] = in_.f32();
    shorts(j, {"fTitleColor", "fTitleFont"});
    in_.endObject(end, "TAttAxis");
  }

  std::vector<double> arrayD() {
    std::size_t const n = in_.count(8, "an array");
    std::vector<double> v(n);
    for (double& d : v) d = in_.f64();
    return v;
  }

  // A counted array member (double*): a flag byte, then n values. An absent
  // array (flag 0) is empty, and allowed only when nothing is counted.
  std::vector<double> countedD(std::size_t n, char const* what) {
    if (in_.u8() == 0) {
      if (n > 0)
        in_.fail(std::string(what) + " is missing although " + std::to_string(n) +
                 " values are counted");
      return {};
    }
    // Dividing the bytes left, instead of multiplying n, cannot overflow. With 20 bytes left, at
    // most 2 values pass.
    if (n > in_.left() / 8)
      in_.fail(std::string(what) + " counts more values than the record holds");
    std::vector<double> v(n);
    for (double& d : v) d = in_.f64();
    return v;
  }

  json axis() {
    json j = {{"_typename", "TAxis"}};
    std::size_t const end = begin("TAxis", {10});
    named(j);
    axisAttributes(j);
    j["fNbins"] = in_.i32();
    j["fXmin"] = in_.f64();
    j["fXmax"] = in_.f64();
    j["fXbins"] = arrayD();
    j["fFirst"] = in_.i32();
    j["fLast"] = in_.i32();
    j["fBits2"] = in_.u16();
    j["fTimeDisplay"] = in_.boolean();
    j["fTimeFormat"] = in_.tstring();
    // Null when the axis has no labels; the writer always stores a zero word here.
    j["fLabels"] = pointer();
    j["fModLabs"] = pointer();
    in_.endObject(end, "TAxis");
    return j;
  }

  void list(json& j) {
    std::size_t const end = begin("TList", {4, 5});
    tobject(j);
    j["name"] = in_.tstring();
    // An entry takes at least 5 bytes: 4 for the pointer word and 1 for the length of its option
    // string.
    std::size_t const n = in_.count(5, "a list");
    json arr = json::array();
    json opt = json::array();
    for (std::size_t i = 0; i < n; ++i) {
      json item = pointer();
      // The option has to be read even when the item was skipped, since its bytes are there
      // anyway. Both are then dropped together, so arr and opt keep matching indices.
      std::string option = in_.tstring();
      if (item.is_null()) continue;  // an object of a class not read
      arr.push_back(std::move(item));
      opt.push_back(std::move(option));
    }
    j["arr"] = std::move(arr);
    j["opt"] = std::move(opt);
    in_.endObject(end, "TList");
  }

  void objString(json& j) {
    std::size_t const end = begin("TObjString", {1});
    tobject(j);
    j["fString"] = in_.tstring();
    in_.endObject(end, "TObjString");
  }

  void histogramBase(json& j) {
    std::size_t const end = begin("TH1", {8});
    named(j);
    attributes(j);
    j["fNcells"] = in_.i32();
    for (char const* a : {"fXaxis", "fYaxis", "fZaxis"}) j[a] = axis();
    shorts(j, {"fBarOffset", "fBarWidth"});
    for (char const* k : {"fEntries", "fTsumw", "fTsumw2", "fTsumwx", "fTsumwx2", "fMaximum",
                          "fMinimum", "fNormFactor"})
      j[k] = in_.f64();
    j["fContour"] = arrayD();
    j["fSumw2"] = arrayD();
    j["fOption"] = in_.tstring();
    // A histogram's function list is stored in place, without pointer word or class tag. It
    // therefore bypasses object(), and the type name and the depth are set by hand.
    json functions = {{"_typename", "TList"}};
    ++depth_;
    list(functions);
    --depth_;
    j["fFunctions"] = std::move(functions);
    std::int32_t const bufferSize = in_.i32();
    if (bufferSize < 0) in_.fail("a histogram has a negative buffer size");
    if (in_.u8() != 0) {  // the fill buffer: skipped, not kept
      if (static_cast<std::size_t>(bufferSize) > in_.left() / 8)
        in_.fail("the fill buffer is longer than the record");
      in_.skip(static_cast<std::size_t>(bufferSize) * 8);
    }
    // Since the buffer is not kept, the stored size would describe values that are absent from the
    // JSON.
    j["fBufferSize"] = 0;
    j["fBinStatErrOpt"] = in_.i32();
    j["fStatOverflows"] = in_.i32();
    in_.endObject(end, "TH1");
  }

  // The TArrayF/I/D base of a histogram.
  void cells(json& j, char type) {
    std::size_t const width = type == 'D' ? 8 : 4;
    std::size_t const n = in_.count(width, "the bin contents");
    json arr = json::array();
    for (std::size_t i = 0; i < n; ++i) {
      if (type == 'F') arr.push_back(in_.f32());
      if (type == 'D') arr.push_back(in_.f64());
      if (type == 'I') arr.push_back(in_.i32());
    }
    j["fArray"] = std::move(arr);
  }

  void histogram1(json& j, std::string const& cls) {
    std::size_t const end = begin(cls.c_str(), {3});
    histogramBase(j);
    cells(j, cls.back());
    in_.endObject(end, cls.c_str());
  }

  void histogram2(json& j, std::string const& cls) {
    std::size_t const end = begin(cls.c_str(), {4});
    // TH2 lies inside the outer object and ends before the cells, which belong to the other base.
    std::size_t const end2 = begin("TH2", {5});
    histogramBase(j);
    for (char const* k : {"fScalefactor", "fTsumwy", "fTsumwy2", "fTsumwxy"}) j[k] = in_.f64();
    in_.endObject(end2, "TH2");
    cells(j, cls.back());
    in_.endObject(end, cls.c_str());
  }

  // Returns the number of points because graphErrors() needs it to read fEX and fEY, which have no
  // count of their own.
  std::size_t graphBody(json& j) {
    std::size_t const end = begin("TGraph", {4});
    named(j);
    attributes(j);
    std::int32_t const n = in_.i32();
    if (n < 0) in_.fail("a graph has a negative number of points");
    j["fNpoints"] = n;
    j["fX"] = countedD(static_cast<std::size_t>(n), "fX");
    j["fY"] = countedD(static_cast<std::size_t>(n), "fY");
    json functions = pointer();
    // Unlike in a histogram, this list is a real pointer and may be null; an empty list takes its
    // place so that the member always has a value.
    j["fFunctions"] =
        functions.is_null()
            ? json{{"_typename", "TList"}, {"arr", json::array()}, {"opt", json::array()}}
            : std::move(functions);
    pointer();  // fHistogram: the frame is remade
    j["fHistogram"] = nullptr;
    j["fMinimum"] = in_.f64();
    j["fMaximum"] = in_.f64();
    in_.endObject(end, "TGraph");
    return static_cast<std::size_t>(n);
  }

  void graph(json& j) { graphBody(j); }

  void graphErrors(json& j) {
    std::size_t const end = begin("TGraphErrors", {3});
    std::size_t const n = graphBody(j);
    j["fEX"] = countedD(n, "fEX");
    j["fEY"] = countedD(n, "fEY");
    in_.endObject(end, "TGraphErrors");
  }

  std::vector<double> vectorD() {
    std::size_t const end = begin("vector<double>", {6, 7, 8, 9});
    std::vector<double> v = arrayD();
    in_.endObject(end, "vector<double>");
    return v;
  }

  void function(json& j) {
    std::size_t const end = begin("TF1", {12});
    named(j);
    attributes(j);
    j["fXmin"] = in_.f64();
    j["fXmax"] = in_.f64();
    for (char const* k : {"fNpar", "fNdim", "fNpx", "fType", "fNpfits", "fNDF"}) j[k] = in_.i32();
    for (char const* k : {"fChisquare", "fMinimum", "fMaximum"}) j[k] = in_.f64();
    for (char const* k : {"fParErrors", "fParMin", "fParMax", "fSave"}) j[k] = vectorD();
    j["fNormalized"] = in_.boolean();
    j["fNormIntegral"] = in_.f64();
    // TFormula is not among the known classes, so a stored formula is skipped and this becomes
    // null.
    j["fFormula"] = pointer();
    j["fParams"] = pointer();
    pointer();  // fComposition
    in_.endObject(end, "TF1");
  }

  void functionParameters(json& j) {
    std::size_t const end = begin("TF1Parameters", {1});
    j["fParameters"] = vectorD();
    std::size_t const names = begin("vector<string>", {6, 7, 8, 9});
    std::size_t const n = in_.count(1, "the parameter names");
    json arr = json::array();
    for (std::size_t i = 0; i < n; ++i) arr.push_back(in_.tstring());
    j["fParNames"] = std::move(arr);
    in_.endObject(names, "vector<string>");
    in_.endObject(end, "TF1Parameters");
  }

  ReadBuffer in_;
  std::size_t keyLength_;
  // Class names by the number that later tags use for them, filled by classTag() in reading order.
  std::map<std::uint32_t, std::string> tags_;
  int depth_ = 0;
};

}  // namespace

json readObject(std::string_view payload, std::string const& className, std::size_t keyLength) {
  return Reader(payload, className, keyLength).top(className);
}

}  // namespace tarn::rootlayer
