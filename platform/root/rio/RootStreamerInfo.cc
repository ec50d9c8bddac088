/*
 * Builds the record that describes the layout of the stored classes, so that a ROOT reader can
 * interpret the objects in the file. The descriptions are a fixed table, put together by small
 * helper functions. streamerInfoPayload takes the names of the classes used, adds the classes they
 * depend on, and lets an InfoWriter write the chosen table rows as a list. The table has to agree
 * with the bytes RootObjectWriter.cc produces: same members, same order, same versions.
 */
#include "RootStreamerInfo.hh"

#include <vector>

#include "RootBuffer.hh"
#include "cetlib/exception.h"

namespace tarn::rootlayer {
namespace {

// The kind decides three things that belong together: the TStreamer class named in the tag, the
// version of that class, and the fields at the end of the element. A new kind has to be added in
// elementClass(), elementVersion() and element().
enum class Kind {
  Base,
  Basic,
  String,
  Object,
  ObjectAny,
  ObjectPointer,
  AnyPointer,
  BasicPointer,
  Stl
};

// One base or data member of a class. Fields that do not apply to the kind keep their defaults,
// and element() leaves out the count and STL fields for other kinds.
struct Element {
  Kind kind;
  std::string name;
  int type = 0;
  int size = 0;
  std::string typeName;
  // Counted arrays: the count member, its class and that class's version.
  std::string countName{};
  // The class that declares the count, which need not be the one that holds the array: fEX of
  // TGraphErrors is counted by fNpoints of TGraph.
  std::string countClass{};
  int countVersion = 0;
  // STL members: the container kind (1 vector, 4 map) and the content type.
  int stlType = 0;
  int contentType = 0;
};

// One row of the table. The order of the elements is the order of the members in the stored
// object, bases first.
struct ClassInfo {
  std::string name;
  int version;
  // Written with the class's own info, and again in the element of each class that has it as a
  // base.
  std::uint32_t checksum;
  std::vector<Element> elements;
  std::vector<std::string> uses;  // classes whose infos must come along
};

Element base(std::string name) {
  // TObject and TNamed have type codes of their own; any other base gets 0.
  int const type = name == "TObject" ? 66 : name == "TNamed" ? 67 : 0;
  return {Kind::Base, std::move(name), type, 0, "BASE"};
}
Element basic(std::string name, int type, int size, std::string typeName) {
  return {Kind::Basic, std::move(name), type, size, std::move(typeName)};
}
Element tstring(std::string name) {
  return {Kind::String, std::move(name), 65, 24, "TString"};
}
Element shortE(std::string name) {
  return basic(std::move(name), 2, 2, "short");
}
Element intE(std::string name) {
  return basic(std::move(name), 3, 4, "int");
}
Element floatE(std::string name) {
  return basic(std::move(name), 5, 4, "float");
}
Element doubleE(std::string name) {
  return basic(std::move(name), 8, 8, "double");
}
Element boolE(std::string name) {
  return basic(std::move(name), 18, 1, "bool");
}
// The version is that of the class named by cls, so it has to change together with that class's
// row in the table.
Element counted(std::string name, int type, int size, std::string typeName, std::string count,
                std::string cls, int version) {
  return {Kind::BasicPointer,  std::move(name),  type,           size,
          std::move(typeName), std::move(count), std::move(cls), version};
}
Element stl(std::string name, int size, std::string typeName, int stlType, int contentType) {
  // All containers share the type 500; stlType and contentType tell them apart.
  Element e{Kind::Stl, std::move(name), 500, size, std::move(typeName)};
  e.stlType = stlType;
  e.contentType = contentType;
  return e;
}
Element pointer(std::string name, int type, std::string typeName) {
  // Type 69 is used for TF1Parameters, which has no TObject base in the table and needs a
  // different element class. The size 8 is that of the pointer, not of what it points to.
  return {type == 69 ? Kind::AnyPointer : Kind::ObjectPointer, std::move(name), type, 8,
          std::move(typeName)};
}

// Follows the writer's histogramBase() step by step; a member moved or added in one has to be
// changed in the other too.
std::vector<Element> histogramElements() {
  std::vector<Element> e{base("TNamed"), base("TAttLine"), base("TAttFill"), base("TAttMarker"),
                         intE("fNcells")};
  for (char const* a : {"fXaxis", "fYaxis", "fZaxis"})
    e.push_back({Kind::Object, a, 61, 216, "TAxis"});
  e.push_back(shortE("fBarOffset"));
  e.push_back(shortE("fBarWidth"));
  for (char const* d : {"fEntries", "fTsumw", "fTsumw2", "fTsumwx", "fTsumwx2", "fMaximum",
                        "fMinimum", "fNormFactor"})
    e.push_back(doubleE(d));
  e.push_back({Kind::ObjectAny, "fContour", 62, 24, "TArrayD"});
  e.push_back({Kind::ObjectAny, "fSumw2", 62, 24, "TArrayD"});
  e.push_back(tstring("fOption"));
  // Type 63 goes with a list stored in place, as the writer does for histograms. Graphs use 64 for
  // theirs, which is written with a pointer word and a class tag.
  e.push_back(pointer("fFunctions", 63, "TList*"));
  // Members that serve as the count of an array have type 6 instead of the 3 of intE(); fNpoints
  // and fN are declared the same way.
  e.push_back(basic("fBufferSize", 6, 4, "int"));
  e.push_back(counted("fBuffer", 48, 8, "double*", "fBufferSize", "TH1", 8));
  // An enum is described as a 4-byte integer, but under the name of its own type.
  e.push_back(basic("fBinStatErrOpt", 3, 4, "TH1::EBinErrorOpt"));
  e.push_back(basic("fStatOverflows", 3, 4, "TH1::EStatOverflows"));
  return e;
}

std::vector<Element> graphElements() {
  return {base("TNamed"),
          base("TAttLine"),
          base("TAttFill"),
          base("TAttMarker"),
          basic("fNpoints", 6, 4, "int"),
          counted("fX", 48, 8, "double*", "fNpoints", "TGraph", 4),
          counted("fY", 48, 8, "double*", "fNpoints", "TGraph", 4),
          pointer("fFunctions", 64, "TList*"),
          pointer("fHistogram", 64, "TH1F*"),
          doubleE("fMinimum"),
          doubleE("fMaximum")};
}

std::vector<Element> functionElements() {
  std::vector<Element> e{base("TNamed"),        base("TAttLine"),
                         base("TAttFill"),      base("TAttMarker"),
                         doubleE("fXmin"),      doubleE("fXmax"),
                         intE("fNpar"),         intE("fNdim"),
                         intE("fNpx"),          basic("fType", 3, 4, "TF1::EFType"),
                         intE("fNpfits"),       intE("fNDF"),
                         doubleE("fChisquare"), doubleE("fMinimum"),
                         doubleE("fMaximum")};
  // The 1 marks a vector, and the 8 is the content type, the same code that doubleE() uses for a
  // double.
  for (char const* v : {"fParErrors", "fParMin", "fParMax", "fSave"})
    e.push_back(stl(v, 24, "vector<double>", 1, 8));
  e.push_back(boolE("fNormalized"));
  e.push_back(doubleE("fNormIntegral"));
  e.push_back(pointer("fFormula", 64, "TFormula*"));
  e.push_back(pointer("fParams", 69, "TF1Parameters*"));
  e.push_back(pointer("fComposition", 64, "TF1AbsComposition*"));
  return e;
}

// Built on the first call and then kept for the life of the program, so references and pointers to
// its rows stay valid. A base stands ahead of the classes derived from it, and that order carries
// over into the record.
std::vector<ClassInfo> const& table() {
  static std::vector<ClassInfo> const t = {
      {"TObject",
       1,
       0x901bc02d,
       {basic("fUniqueID", 13, 4, "unsigned int"), basic("fBits", 15, 4, "unsigned int")},
       {}},
      {"TString", 2, 0x00017419, {}, {}},
      {"TNamed",
       1,
       0xdfb74a3c,
       {base("TObject"), tstring("fName"), tstring("fTitle")},
       {"TObject", "TString"}},
      {"TAttLine",
       2,
       0x94074549,
       {shortE("fLineColor"), shortE("fLineStyle"), shortE("fLineWidth")},
       {}},
      {"TAttFill", 2, 0xffd92a92, {shortE("fFillColor"), shortE("fFillStyle")}, {}},
      {"TAttMarker",
       2,
       0x291d8bec,
       {shortE("fMarkerColor"), shortE("fMarkerStyle"), floatE("fMarkerSize")},
       {}},
      {"TAttAxis",
       4,
       0x5c6fff3e,
       {intE("fNdivisions"), shortE("fAxisColor"), shortE("fLabelColor"), shortE("fLabelFont"),
        floatE("fLabelOffset"), floatE("fLabelSize"), floatE("fTickLength"), floatE("fTitleOffset"),
        floatE("fTitleSize"), shortE("fTitleColor"), shortE("fTitleFont")},
       {}},
      {"TArray", 1, 0x007021b2, {basic("fN", 6, 4, "int")}, {}},
      {"TArrayF",
       1,
       0x5a0bf6f1,
       {base("TArray"), counted("fArray", 45, 4, "float*", "fN", "TArray", 1)},
       {"TArray"}},
      {"TArrayD",
       1,
       0x7139ef34,
       {base("TArray"), counted("fArray", 48, 8, "double*", "fN", "TArray", 1)},
       {"TArray"}},
      {"TArrayI",
       1,
       0xd9d571c7,
       {base("TArray"), counted("fArray", 43, 4, "int*", "fN", "TArray", 1)},
       {"TArray"}},
      {"TCollection",
       3,
       0x57e3cb9c,
       {base("TObject"), tstring("fName"), intE("fSize")},
       {"TObject", "TString"}},
      {"TSeqCollection", 0, 0xfc6c3bc6, {base("TCollection")}, {"TCollection"}},
      {"TList", 5, 0x69c5c3bb, {base("TSeqCollection")}, {"TSeqCollection"}},
      {"THashList", 0, 0xcc7e49c1, {base("TList")}, {"TList"}},
      {"TAxis",
       10,
       0x5a496e70,
       {base("TNamed"),
        base("TAttAxis"),
        intE("fNbins"),
        doubleE("fXmin"),
        doubleE("fXmax"),
        {Kind::ObjectAny, "fXbins", 62, 24, "TArrayD"},
        intE("fFirst"),
        intE("fLast"),
        basic("fBits2", 12, 2, "unsigned short"),
        boolE("fTimeDisplay"),
        tstring("fTimeFormat"),
        pointer("fLabels", 64, "THashList*"),
        pointer("fModLabs", 64, "TList*")},
       {"TNamed", "TAttAxis", "TArrayD", "THashList"}},
      {"TH1",
       8,
       0x1c3740c4,
       histogramElements(),
       {"TNamed", "TAttLine", "TAttFill", "TAttMarker", "TAxis", "TArrayD", "TList"}},
      {"TH1F", 3, 0xe2939644, {base("TH1"), base("TArrayF")}, {"TH1", "TArrayF"}},
      {"TH1D", 3, 0xf9b1569f, {base("TH1"), base("TArrayD")}, {"TH1", "TArrayD"}},
      {"TH1I", 3, 0x627564f6, {base("TH1"), base("TArrayI")}, {"TH1", "TArrayI"}},
      {"TH2",
       5,
       0x0182347f,
       {base("TH1"), doubleE("fScalefactor"), doubleE("fTsumwy"), doubleE("fTsumwy2"),
        doubleE("fTsumwxy")},
       {"TH1"}},
      {"TH2F", 4, 0x689cc295, {base("TH2"), base("TArrayF")}, {"TH2", "TArrayF"}},
      {"TH2D", 4, 0x7fba82f0, {base("TH2"), base("TArrayD")}, {"TH2", "TArrayD"}},
      {"TGraph",
       4,
       0x05f7f465,
       graphElements(),
       {"TNamed", "TAttLine", "TAttFill", "TAttMarker", "TList"}},
      {"TGraphErrors",
       3,
       0x2a7ce30f,
       {base("TGraph"), counted("fEX", 48, 8, "double*", "fNpoints", "TGraph", 4),
        counted("fEY", 48, 8, "double*", "fNpoints", "TGraph", 4)},
       {"TGraph"}},
      {"TF1",
       12,
       0x7223ffd8,
       functionElements(),
       {"TNamed", "TAttLine", "TAttFill", "TAttMarker", "TFormula", "TF1Parameters",
        "TF1AbsComposition"}},
      {"TFormula",
       13,
       0x3d29ef01,
       {base("TNamed"), stl("fClingParameters", 24, "vector<double>", 1, 8),
        boolE("fAllParametersSetted"),
        stl("fParams", 48, "map<TString,int,TFormulaParamOrder>", 4, 61), tstring("fFormula"),
        intE("fNdim"), stl("fLinearParts", 24, "vector<TObject*>", 1, 63), boolE("fVectorized")},
       {"TNamed"}},
      {"TF1Parameters",
       1,
       0xd703028e,
       {stl("fParameters", 24, "vector<double>", 1, 8),
        stl("fParNames", 24, "vector<string>", 1, 61)},
       {}},
      {"TF1AbsComposition", 1, 0xa71d6529, {base("TObject")}, {"TObject"}},
  };
  return t;
}

// Fails for a name without a row. Each base and each entry of a uses list therefore needs a row of
// its own.
ClassInfo const& info(std::string const& name) {
  for (ClassInfo const& c : table())
    if (c.name == name) return c;
  throw cet::exception("FileWriteError") << "no streamer info is known for class " << name;
}

// The record: a TList of pointers to TStreamerInfo objects, each with a
// TObjArray of pointers to its elements.
class InfoWriter {
 public:
  // Tags count from this record's own key, so they are independent of the tags in the object
  // records.
  explicit InfoWriter(std::size_t keyLength) : tags_(keyLength) {}

  // Writes a TList by hand: head, name, count, then for each info a pointer and an option string.
  // The reader's list() takes entries in the same form. The output is taken out of the buffer at
  // the end, so call it once for each InfoWriter.
  std::string list(std::vector<ClassInfo const*> const& infos) {
    std::size_t const o = out_.beginObject(5);
    tobject(0x03000000);
    out_.tstring("");
    out_.i32(static_cast<std::int32_t>(infos.size()));
    for (ClassInfo const* c : infos) {
      pointer("TStreamerInfo", [&] { streamerInfo(*c); });
      out_.tstring("");
    }
    out_.endObject(o);
    return out_.take();
  }

 private:
  void tobject(std::uint32_t bits) {
    out_.i16(1);
    out_.u32(0);
    out_.u32(bits);
  }

  void named(std::string const& name) {
    std::size_t const o = out_.beginObject(1);
    tobject(0x03000000);
    out_.tstring(name);
    out_.tstring("");
    out_.endObject(o);
  }

  // Reserves the byte count, writes the class tag, lets the body write the object and then fills
  // the count in. Calls may nest, since each keeps its own place: the array of elements is written
  // inside the pointer to its info.
  template <class Body>
  void pointer(std::string const& cls, Body body) {
    std::size_t const place = out_.size();
    out_.u32(0);
    tags_.write(out_, cls);
    body();
    out_.endObject(place);
  }

  void streamerInfo(ClassInfo const& c) {
    std::size_t const o = out_.beginObject(9);
    named(c.name);
    out_.u32(c.checksum);
    out_.i32(c.version);
    // The elements are held by a TObjArray that is itself reached through a pointer, so it has a
    // tag and a byte count around its own head.
    pointer("TObjArray", [&] {
      std::size_t const a = out_.beginObject(3);
      tobject(0x02000000);
      out_.tstring("");
      out_.i32(static_cast<std::int32_t>(c.elements.size()));
      // The lower bound of the array, so its indices start at 0.
      out_.i32(0);
      for (Element const& e : c.elements) pointer(elementClass(e.kind), [&] { element(e); });
      out_.endObject(a);
    });
    out_.endObject(o);
  }

  static char const* elementClass(Kind k) {
    switch (k) {
      case Kind::Base:
        return "TStreamerBase";
      case Kind::Basic:
        return "TStreamerBasicType";
      case Kind::String:
        return "TStreamerString";
      case Kind::Object:
        return "TStreamerObject";
      case Kind::ObjectAny:
        return "TStreamerObjectAny";
      case Kind::ObjectPointer:
        return "TStreamerObjectPointer";
      case Kind::AnyPointer:
        return "TStreamerObjectAnyPointer";
      case Kind::BasicPointer:
        return "TStreamerBasicPointer";
      case Kind::Stl:
        return "TStreamerSTL";
    }
    // Each Kind has returned above; this line only gives the function a value on every path.
    return "";
  }

  // These versions belong to the element classes and are unrelated to the version of the class
  // being described.
  static int elementVersion(Kind k) {
    if (k == Kind::Base || k == Kind::Stl) return 3;
    if (k == Kind::AnyPointer) return 1;
    return 2;
  }

  void element(Element const& e) {
    std::size_t const o = out_.beginObject(static_cast<std::int16_t>(elementVersion(e.kind)));
    // The part common to all elements is an object of its own inside the outer one. It has to be
    // closed before the fields of the particular kind are written.
    std::size_t const se = out_.beginObject(4);
    named(e.name);
    out_.i32(e.type);
    out_.i32(e.size);
    out_.i32(0);  // fArrayLength
    out_.i32(0);  // fArrayDim
    // Looks the base up in the table, so its version and checksum are stated only in its own row.
    // For the base TH1 of TH1F this gives 0x1c3740c4 and version 8.
    ClassInfo const* b = e.kind == Kind::Base ? &info(e.name) : nullptr;
    out_.i32(0);
    out_.u32(b ? b->checksum : 0);  // a base's checksum goes in fMaxIndex[1]
    // Completes the five index fields: a zero, the checksum or zero, then three more zeros.
    for (int i = 2; i < 5; ++i) out_.i32(0);
    out_.tstring(e.typeName);
    out_.endObject(se);
    if (b) out_.i32(b->version);
    // For fEX this writes 4, fNpoints and TGraph, which tells a reader where to find the length.
    if (e.kind == Kind::BasicPointer) {
      out_.i32(e.countVersion);
      out_.tstring(e.countName);
      out_.tstring(e.countClass);
    }
    if (e.kind == Kind::Stl) {
      out_.i32(e.stlType);
      out_.i32(e.contentType);
    }
    out_.endObject(o);
  }

  WriteBuffer out_;
  ClassTags tags_;
};

void addWithUses(std::string const& name, std::set<std::string>& all) {
  // Inserting before going on stops at names already present, so shared bases such as TNamed are
  // followed once and a cycle would end too.
  if (!all.insert(name).second) return;
  for (std::string const& u : info(name).uses) addWithUses(u, all);
}

}  // namespace

// For a set holding only TNamed, the uses add TObject and TString.
std::string streamerInfoPayload(std::set<std::string> const& used, std::size_t keyLength) {
  std::set<std::string> all;
  for (std::string const& c : used) addWithUses(c, all);
  std::vector<ClassInfo const*> infos;
  // Goes through the table and not the set, because the set is sorted by name. TNamed, TObject and
  // TString thus come out as TObject, TString, TNamed. An empty set gives a list with no entries.
  for (ClassInfo const& c : table())
    if (all.count(c.name)) infos.push_back(&c);
  return InfoWriter(keyLength).list(infos);
}

}  // namespace tarn::rootlayer
