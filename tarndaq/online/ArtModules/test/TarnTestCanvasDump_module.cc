// TarnTestCanvasDump: a test analyzer that shows what the monitors of a job
// have drawn. Put it after the monitors in an end path; after every event it
// writes every canvas alive, in ROOT's JSON form, to
// "<prefix>_<run>_<event>.json" in the working directory:
//   {"run": R, "subrun": S, "event": E,
//    "canvases": [{"name": "...", "modified": false, "canvas": {...}}, ...]}
// "modified" is true when a pad of the canvas was changed after the canvas's
// last Update, i.e. something was drawn that the display was never given.
//
// Configuration:
//   prefix: "canvases"   the start of the file names
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include "TBufferJSON.h"
#include "TCanvas.h"
#include "TList.h"
#include "TROOT.h"

#include <fstream>
#include <string>

namespace tarn {

namespace {

// Whether pad or one of its sub-pads is marked modified.
bool anyModified(TPad const& pad) {
  if (pad.IsModified()) return true;
  TIter next(pad.GetListOfPrimitives());
  while (TObject* obj = next())
    if (auto const* sub = dynamic_cast<TPad const*>(obj); sub && anyModified(*sub)) return true;
  return false;
}

// A JSON string literal of text (names of canvases are plain here, but keep
// the file valid whatever they hold).
std::string quoted(std::string const& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + '"';
}

}  // namespace

class TarnTestCanvasDump : public art::EDAnalyzer {
 public:
  explicit TarnTestCanvasDump(fhicl::ParameterSet const& ps)
      : prefix_(ps.get<std::string>("prefix", "canvases")) {}

  // Writes the canvases of the event's moment to the event's file.
  void analyze(art::Event const& e) override {
    std::string const name =
        prefix_ + "_" + std::to_string(e.run()) + "_" + std::to_string(e.event()) + ".json";
    std::ofstream out(name);
    out << "{\"run\":" << e.run() << ",\"subrun\":" << e.subRun() << ",\"event\":" << e.event()
        << ",\"canvases\":[";
    TIter next(gROOT->GetListOfCanvases());
    bool first = true;
    while (TObject* obj = next()) {
      auto const* c = dynamic_cast<TCanvas const*>(obj);
      if (c == nullptr) continue;
      out << (first ? "" : ",") << "{\"name\":" << quoted(c->GetName())
          << ",\"modified\":" << (anyModified(*c) ? "true" : "false")
          << ",\"canvas\":" << TBufferJSON::ToJSON(c) << "}";
      first = false;
    }
    out << "]}\n";
    if (!out) throw cet::exception("FileWriteError") << "TarnTestCanvasDump: cannot write " << name;
  }

 private:
  std::string prefix_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnTestCanvasDump)
