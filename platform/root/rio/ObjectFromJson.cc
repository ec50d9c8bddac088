/*
 * Turns one parsed JSON object into a histogram or graph. objectFromJson checks the recorded class
 * name and picks a builder, which reads the members through Fields. A builder checks the binning
 * and array sizes first, then constructs the object, then hands it to restoreHistogram or
 * restoreGraph for the remaining members. Failed checks and JSON library errors leave as a
 * cet::exception "FileReadError", and a half-built object is freed by its unique_ptr. A new class
 * needs a builder and a line in the dispatch of objectFromJson.
 */
#include "ObjectFromJson.hh"

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "TAxis.h"
#include "TF1.h"
#include "TGraph.h"
#include "TGraphErrors.h"
#include "TH1D.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2D.h"
#include "TH2F.h"
#include "TList.h"
#include "cetlib/exception.h"

namespace tarn::rootlayer {
namespace {

using nlohmann::json;

// Does not return, so the code after a failed check may rely on the condition that was checked.
[[noreturn]] void bad(std::string const& what) {
  throw cet::exception("FileReadError") << what;
}

// A JSON object whose members are read with their types and ranges checked;
// `path` names it in messages ("TH1F.fXaxis").
class Fields {
 public:
  // Keeps a reference to j, not a copy, so the parsed document must outlive this object and those
  // that object() makes from it. The is_object check comes first because at() calls find on the
  // value and compares the result with end().
  Fields(json const& j, std::string path) : j_(j), path_(std::move(path)) {
    if (!j_.is_object()) bad(path_ + " is not a JSON object");
  }

  json const& at(char const* key) const {
    auto it = j_.find(key);
    if (it == j_.end()) bad(path_ + " has no member " + key);
    return *it;
  }
  // The returned Fields refers into the same document and extends the path, so an error found deep
  // inside still names the whole way down.
  Fields object(char const* key) const { return Fields(at(key), path_ + "." + key); }

  std::string text(char const* key) const {
    json const& v = at(key);
    if (!v.is_string()) bad(name(key) + " is not a string");
    return v.get<std::string>();
  }
  bool boolean(char const* key) const {
    // Numbers are not taken as booleans: 0 or 1 here is an error.
    json const& v = at(key);
    if (!v.is_boolean()) bad(name(key) + " is not true or false");
    return v.get<bool>();
  }
  // A number; null stands for NaN, as TBufferJSON writes it.
  double number(char const* key) const { return numberValue(at(key), name(key)); }
  // A whole number in [lo, hi].
  long long integer(char const* key, long long lo, long long hi) const {
    json const& v = at(key);
    // The tests are made on a double so that 5 and 5.0 are both accepted as 5, while 2.5 fails the
    // floor comparison. A value that is not a number becomes NaN only to give d a value; the first
    // test below rejects it.
    double const d = v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN();
    if (!v.is_number() || d != std::floor(d) || d < static_cast<double>(lo) ||
        d > static_cast<double>(hi))
      bad(name(key) + " is not a whole number from " + std::to_string(lo) + " to " +
          std::to_string(hi));
    // The cast comes after the range check, so a huge unsigned value has been refused before it
    // could wrap to a negative one. Integers are returned from their own stored type; only a value
    // written as a floating-point number goes through d.
    if (v.is_number_unsigned()) return static_cast<long long>(v.get<unsigned long long>());
    if (v.is_number_integer()) return v.get<long long>();
    return static_cast<long long>(d);
  }
  short shortInteger(char const* key) const {
    // The range check makes the narrowing exact: 70000 is an error here, not 4464.
    return static_cast<short>(integer(key, SHRT_MIN, SHRT_MAX));
  }
  int intInteger(char const* key) const { return static_cast<int>(integer(key, INT_MIN, INT_MAX)); }
  // An array of numbers (nulls for NaN).
  std::vector<double> numbers(char const* key) const {
    json const& v = at(key);
    if (!v.is_array()) bad(name(key) + " is not an array");
    std::vector<double> out;
    out.reserve(v.size());
    // One bad element fails the whole array, and the message gives the array's name, not the
    // element's index.
    for (json const& e : v) out.push_back(numberValue(e, name(key)));
    return out;
  }

 private:
  std::string name(char const* key) const { return path_ + "." + key; }
  static double numberValue(json const& v, std::string const& what) {
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!v.is_number()) bad(what + " holds something other than a number");
    return v.get<double>();
  }

  json const& j_;
  std::string path_;
};

// Status bits that describe the object itself; the layer's bookkeeping bits
// (pads holding it, ownership by a pad) are not taken from a file.
UInt_t userBits(Fields const& f) {
  // The whole unsigned 32-bit range is accepted here and the mask below then drops the unwanted
  // bits, so a file with bookkeeping bits set is still readable.
  auto const bits = static_cast<UInt_t>(f.integer("fBits", 0, UINT_MAX));
  return bits & TObject::kBitMask &
         ~static_cast<UInt_t>(TObject::kMustCleanup | TObject::kCanDelete);
}

void restoreIdentity(Fields const& f, TObject& obj) {
  obj.SetUniqueID(static_cast<UInt_t>(f.integer("fUniqueID", 0, UINT_MAX)));
  obj.SetBit(userBits(f));
}

void restoreAttributes(Fields const& f, TAttLine& line, TAttFill& fill, TAttMarker& marker) {
  line.SetLineColor(f.shortInteger("fLineColor"));
  line.SetLineStyle(f.shortInteger("fLineStyle"));
  line.SetLineWidth(f.shortInteger("fLineWidth"));
  fill.SetFillColor(f.shortInteger("fFillColor"));
  fill.SetFillStyle(f.shortInteger("fFillStyle"));
  marker.SetMarkerColor(f.shortInteger("fMarkerColor"));
  marker.SetMarkerStyle(f.shortInteger("fMarkerStyle"));
  marker.SetMarkerSize(static_cast<Size_t>(f.number("fMarkerSize")));
}

// The binning of an axis: equal bins, or the nbins+1 increasing edges of
// bins of different widths.
struct Binning {
  int nbins;
  double xmin, xmax;
  std::vector<double> edges;
};

Binning binning(Fields const& axis) {
  // The upper limit INT_MAX - 2 leaves room for the underflow and overflow bins, so nbins + 2
  // still fits an int.
  Binning b{static_cast<int>(axis.integer("fNbins", 1, INT_MAX - 2)), axis.number("fXmin"),
            axis.number("fXmax"), axis.numbers("fXbins")};
  // A null limit was read as NaN by number(), so it is caught here along with infinities.
  if (!std::isfinite(b.xmin) || !std::isfinite(b.xmax))
    bad("the axis limits are not finite numbers");
  // An empty fXbins means equal bins, described by nbins, xmin and xmax alone. Callers test
  // edges.empty() to choose the matching constructor.
  if (b.edges.empty()) return b;
  // Two bins need three edges, such as 0, 1, 4. The constructors get a bare pointer to the edges
  // and the bin count, so a shorter array would be read past its end.
  if (b.edges.size() != static_cast<std::size_t>(b.nbins) + 1)
    bad("fXbins does not hold fNbins+1 bin edges");
  for (std::size_t i = 0; i < b.edges.size(); ++i) {
    if (!std::isfinite(b.edges[i])) bad("fXbins holds an edge that is not a finite number");
    // Equal neighbours are refused as well, since they would make a bin of zero width.
    if (i > 0 && !(b.edges[i] > b.edges[i - 1])) bad("the bin edges in fXbins do not increase");
  }
  return b;
}

void restoreAxis(Fields const& f, TAxis& axis) {
  axis.SetTitle(f.text("fTitle").c_str());
  axis.SetNdivisions(f.intInteger("fNdivisions"), kTRUE);
  axis.SetAxisColor(f.shortInteger("fAxisColor"));
  axis.SetLabelColor(f.shortInteger("fLabelColor"));
  axis.SetLabelFont(f.shortInteger("fLabelFont"));
  axis.SetLabelOffset(static_cast<Float_t>(f.number("fLabelOffset")));
  axis.SetLabelSize(static_cast<Float_t>(f.number("fLabelSize")));
  axis.SetTickLength(static_cast<Float_t>(f.number("fTickLength")));
  axis.SetTitleOffset(static_cast<Float_t>(f.number("fTitleOffset")));
  axis.SetTitleSize(static_cast<Float_t>(f.number("fTitleSize")));
  axis.SetTitleColor(f.shortInteger("fTitleColor"));
  axis.SetTitleFont(f.shortInteger("fTitleFont"));
  int const first = f.intInteger("fFirst");
  int const last = f.intInteger("fLast");
  // Two zeros stand for an axis without a chosen range, so SetRange is left uncalled for them.
  if (first != 0 || last != 0) axis.SetRange(first, last);
  axis.SetTimeDisplay(f.boolean("fTimeDisplay"));
  restoreIdentity(f, axis);
}

// The cell contents (and sums of squared weights) of a histogram of `cells`
// cells, checked before the histogram is made.
struct Cells {
  std::vector<double> contents;
  std::vector<double> sumw2;
};

Cells cells(Fields const& f, long long cells) {
  // The parameter is the count worked out from the axes, underflow and overflow included: 10 bins
  // in one dimension give 12 cells. Both fNcells and the array lengths must agree with it.
  if (f.integer("fNcells", 0, INT_MAX) != cells) bad("fNcells does not match the axes");
  Cells c{f.numbers("fArray"), f.numbers("fSumw2")};
  if (static_cast<long long>(c.contents.size()) != cells)
    bad("fArray does not hold one value per cell");
  // An empty fSumw2 is valid and means that no sums of squared weights were stored;
  // restoreHistogram then sets no errors.
  if (!c.sumw2.empty() && static_cast<long long>(c.sumw2.size()) != cells)
    bad("fSumw2 does not hold one value per cell");
  // restoreHistogram takes the square root of these values, which a negative one does not have.
  for (double s : c.sumw2)
    if (s < 0) bad("fSumw2 holds a negative sum of squared weights");
  return c;
}

// A function stored with a histogram (a fit). Its code is not in the file:
// it is rebuilt as the curve it was saved with (fSave: the function at
// fNpx+1 equidistant points from fXmin to fXmax, linear in between, 0 outside
// the range), with its parameters, names, errors, limits, χ², NDF and number
// of fit points. Returns null for a function saved without its curve.
std::unique_ptr<TF1> function(Fields const& f) {
  if (f.at("fParams").is_null() || f.numbers("fSave").empty())
    return nullptr;  // a formula: no curve saved
  Fields const params = f.object("fParams");
  std::vector<double> const values = params.numbers("fParameters");
  auto const npar = static_cast<std::size_t>(f.integer("fNpar", 0, INT_MAX));
  // SetParameters below gets only a pointer, so the number of values must be known to equal the
  // parameter count given to the TF1.
  if (values.size() != npar) bad("a function's fParameters does not hold fNpar values");
  double const xmin = f.number("fXmin"), xmax = f.number("fXmax");
  if (!std::isfinite(xmin) || !std::isfinite(xmax) || !(xmin < xmax))
    bad("a function's range is not finite");
  // The upper limit keeps fNpx + 3, the length required of fSave, within an int.
  int const npx = static_cast<int>(f.integer("fNpx", 1, INT_MAX - 3));
  std::vector<double> curve = f.numbers("fSave");
  if (curve.size() != static_cast<std::size_t>(npx) + 3)
    bad("a function's fSave does not hold fNpx+3 values");
  // Drops the last two values, which are not points of the curve. With fNpx = 100, fSave has 103
  // values and curve keeps 101, at indexes 0 to 100.
  curve.resize(static_cast<std::size_t>(npx) + 1);
  auto fn = std::make_unique<TF1>(
      f.text("fName").c_str(),
      [curve, xmin, xmax, npx](Double_t* x, Double_t*) {
        // t is the position of x counted in steps of the curve. For a range from 0 to 10 with npx
        // = 100, x = 2.53 gives t = 25.3, and the result is curve[25] plus 0.3 of the step to
        // curve[26]. The lambda holds its own copy of the points, so it stays valid after this
        // function returns.
        double const t = (x[0] - xmin) / (xmax - xmin) * npx;
        // Written as a negation so that a NaN x, for which both comparisons are false, also gives
        // 0 and does not reach the index conversion.
        if (!(t >= 0 && t <= npx)) return 0.0;
        double const nearest = std::round(t);
        // A position within rounding error of a stored point returns that point exactly. This also
        // covers t = npx, where the interpolation below would read curve[npx + 1], one past the
        // end.
        if (std::abs(t - nearest) < 1e-7) return curve[static_cast<std::size_t>(nearest)];
        auto const i = static_cast<std::size_t>(t);
        return curve[i] + (t - static_cast<double>(i)) * (curve[i + 1] - curve[i]);
      },
      xmin, xmax, static_cast<Int_t>(npar));
  fn->SetTitle(f.text("fTitle").c_str());
  fn->SetNpx(npx);
  fn->SetParameters(values.data());
  json const& names = params.at("fParNames");
  std::vector<double> const errors = f.numbers("fParErrors"), lo = f.numbers("fParMin"),
                            hi = f.numbers("fParMax");
  // Names, errors and limits may be shorter than the parameter list: a parameter without an entry
  // keeps what the TF1 constructor gave it. Limits are set only when both the lower and the upper
  // one exist.
  for (std::size_t p = 0; p < npar; ++p) {
    if (names.is_array() && p < names.size() && names[p].is_string())
      fn->SetParName(static_cast<Int_t>(p), names[p].get<std::string>().c_str());
    if (p < errors.size()) fn->SetParError(static_cast<Int_t>(p), errors[p]);
    if (p < lo.size() && p < hi.size()) fn->SetParLimits(static_cast<Int_t>(p), lo[p], hi[p]);
  }
  fn->SetChisquare(f.number("fChisquare"));
  fn->SetNDF(f.intInteger("fNDF"));
  fn->SetNumberFitPoints(f.intInteger("fNpfits"));
  // The TF1 is passed three times because it is itself the line, fill and marker attribute object.
  restoreAttributes(f, *fn, *fn, *fn);
  restoreIdentity(f, *fn);
  return fn;
}

void restoreFunctions(Fields const& f, TH1& h) {
  Fields const list = f.object("fFunctions");
  json const& arr = list.at("arr");
  if (!arr.is_array()) bad(std::string("fFunctions.arr is not an array"));
  for (json const& item : arr) {
    Fields const entry(item, "a stored function");
    if (entry.text("_typename") != "TF1") continue;  // only functions are kept with histograms
    // A null result, for a function without a saved curve, is skipped without an error. Otherwise
    // release() gives up ownership as the pointer goes into the histogram's list.
    if (auto fn = function(entry)) h.GetListOfFunctions()->Add(fn.release());
  }
}

// The sums of squared weights of a histogram. SetBinError keeps the square
// of the error it is given, which the square root of a sum does not give
// back exactly; the sums read are put back as they were stored.
struct Sumw2Access : TH1 {
  // fSumw2 is not publicly accessible. Naming it through a derived struct is allowed and yields a
  // pointer to a member of TH1, which can be applied to any TH1 without a cast; no Sumw2Access
  // object is ever made.
  static std::vector<Double_t>& of(TH1& h) { return h.*(&Sumw2Access::fSumw2); }
};

// Everything of a histogram after its binning: contents, errors, statistics,
// entries, limits, option, looks, axes and bits.
void restoreHistogram(Fields const& f, Cells const& c, TH1& h) {
  // The cells go in before the statistics and entries because in ROOT SetBinContent counts an
  // entry and resets the sums. Setting those first would lose the stored values.
  for (std::size_t i = 0; i < c.contents.size(); ++i)
    h.SetBinContent(static_cast<Int_t>(i), c.contents[i]);
  for (std::size_t i = 0; i < c.sumw2.size(); ++i)
    h.SetBinError(static_cast<Int_t>(i), std::sqrt(c.sumw2[i]));
  // For a stored sum of 2, the square of the double nearest to its root is 2.0000000000000004;
  // this assignment brings back 2.
  if (!c.sumw2.empty()) Sumw2Access::of(h) = c.sumw2;
  Double_t stats[TH1::kNstat] = {f.number("fTsumw"), f.number("fTsumw2"), f.number("fTsumwx"),
                                 f.number("fTsumwx2")};
  // The three sums with y are requested just for two dimensions, since a missing member is an
  // error in Fields. For one dimension these array elements stay 0.
  if (h.GetDimension() == 2) {
    stats[4] = f.number("fTsumwy");
    stats[5] = f.number("fTsumwy2");
    stats[6] = f.number("fTsumwxy");
  }
  h.PutStats(stats);
  h.SetEntries(f.number("fEntries"));
  h.SetMaximum(f.number("fMaximum"));
  h.SetMinimum(f.number("fMinimum"));
  h.SetOption(f.text("fOption").c_str());
  restoreAttributes(f, h, h, h);
  restoreAxis(f.object("fXaxis"), *h.GetXaxis());
  restoreAxis(f.object("fYaxis"), *h.GetYaxis());
  restoreAxis(f.object("fZaxis"), *h.GetZaxis());
  restoreIdentity(f, h);
  restoreFunctions(f, h);
}

template <class H>
std::unique_ptr<TObject> histogram1(Fields const& f) {
  Binning const x = binning(f.object("fXaxis"));
  // fArray must hold this many values before the histogram is constructed, so a file that claims a
  // billion bins but holds a short array fails without that memory being requested.
  Cells const c = cells(f, x.nbins + 2LL);
  std::string const name = f.text("fName"), title = f.text("fTitle");
  auto h = x.edges.empty()
               ? std::make_unique<H>(name.c_str(), title.c_str(), x.nbins, x.xmin, x.xmax)
               : std::make_unique<H>(name.c_str(), title.c_str(), x.nbins, x.edges.data());
  restoreHistogram(f, c, *h);
  return h;
}

template <class H>
std::unique_ptr<TObject> histogram2(Fields const& f) {
  Binning x = binning(f.object("fXaxis"));
  Binning y = binning(f.object("fYaxis"));
  // The factors are long long and at most INT_MAX each, so the product cannot overflow before it
  // is compared. With 3 by 2 bins it is 5 * 4 = 20 cells.
  long long const n = (x.nbins + 2LL) * (y.nbins + 2LL);
  if (n > INT_MAX) bad("the histogram has more cells than a histogram can hold");
  Cells const c = cells(f, n);
  std::string const name = f.text("fName"), title = f.text("fTitle");
  std::unique_ptr<H> h;
  // When just one axis has unequal bins, the other is turned into an edge list too, so that a
  // single constructor taking edges for both axes serves every mixed case.
  if (x.edges.empty() && y.edges.empty()) {
    h = std::make_unique<H>(name.c_str(), title.c_str(), x.nbins, x.xmin, x.xmax, y.nbins, y.xmin,
                            y.xmax);
  } else {
    auto edges = [](Binning const& b) {
      if (!b.edges.empty()) return b.edges;
      std::vector<double> e(b.nbins + 1);
      // Four bins from 0 to 2 give the edges 0, 0.5, 1, 1.5 and 2.
      for (int i = 0; i <= b.nbins; ++i) e[i] = b.xmin + (b.xmax - b.xmin) * i / b.nbins;
      return e;
    };
    std::vector<double> const ex = edges(x), ey = edges(y);
    h = std::make_unique<H>(name.c_str(), title.c_str(), x.nbins, ex.data(), y.nbins, ey.data());
  }
  restoreHistogram(f, c, *h);
  return h;
}

// The points of a graph: fNpoints values of each of the arrays named.
std::vector<std::vector<double>> points(Fields const& f,
                                        std::initializer_list<char const*> arrays) {
  auto const n = static_cast<std::size_t>(f.integer("fNpoints", 0, INT_MAX));
  std::vector<std::vector<double>> out;
  for (char const* a : arrays) {
    out.push_back(f.numbers(a));
    // Longer arrays are accepted and cut to fNpoints: with fNpoints = 3, five values keep the
    // first three. All returned arrays thus have the same length, which the graph constructors
    // rely on, as they get one count and bare pointers.
    if (out.back().size() < n) bad(std::string(a) + " holds fewer values than fNpoints");
    out.back().resize(n);
  }
  return out;
}

void restoreGraph(Fields const& f, TGraph& g) {
  g.SetName(f.text("fName").c_str());
  g.SetTitle(f.text("fTitle").c_str());
  restoreAttributes(f, g, g, g);
  double const maximum = f.number("fMaximum");
  double const minimum = f.number("fMinimum");
  // -1111 is ROOT's value for a graph limit that is not set, so it is not passed on as a real
  // limit.
  if (maximum != -1111) g.SetMaximum(maximum);
  if (minimum != -1111) g.SetMinimum(minimum);
  restoreIdentity(f, g);
}

std::unique_ptr<TObject> graph(Fields const& f) {
  // The results come in the order of the names: p[0] is fX and p[1] is fY.
  auto const p = points(f, {"fX", "fY"});
  auto g = std::make_unique<TGraph>(static_cast<Int_t>(p[0].size()), p[0].data(), p[1].data());
  restoreGraph(f, *g);
  return g;
}

std::unique_ptr<TObject> graphErrors(Fields const& f) {
  auto const p = points(f, {"fX", "fY", "fEX", "fEY"});
  auto g = std::make_unique<TGraphErrors>(static_cast<Int_t>(p[0].size()), p[0].data(), p[1].data(),
                                          p[2].data(), p[3].data());
  restoreGraph(f, *g);
  return g;
}

}  // namespace

std::unique_ptr<TObject> objectFromJson(std::string const& text, std::string const& className) {
  json j;
  try {
    // Only the parsing is inside the try block; errors from building the object are handled by the
    // overload called below.
    j = json::parse(text);
  } catch (json::exception const& e) {
    bad(std::string("the JSON form cannot be parsed: ") + e.what());
  }
  return objectFromJson(j, className);
}

std::unique_ptr<TObject> objectFromJson(json const& j, std::string const& className) {
  Fields const f(j, className);
  std::string const type = f.text("_typename");
  if (type != className)
    bad("the JSON form holds a " + type + ", not the " + className + " recorded beside it");
  // The exceptions thrown by bad() are not json exceptions, so they pass through this handler with
  // their own message.
  try {
    if (type == "TH1F") return histogram1<TH1F>(f);
    if (type == "TH1I") return histogram1<TH1I>(f);
    if (type == "TH1D") return histogram1<TH1D>(f);
    if (type == "TH2F") return histogram2<TH2F>(f);
    if (type == "TH2D") return histogram2<TH2D>(f);
    if (type == "TGraph") return graph(f);
    if (type == "TGraphErrors") return graphErrors(f);
  } catch (json::exception const& e) {
    bad(std::string("the JSON form is malformed: ") + e.what());
  }
  // Reached when no branch above matched, even though the type agrees with className.
  bad("objects of class " + type + " cannot be read back");
}

}  // namespace tarn::rootlayer
