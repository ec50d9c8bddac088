// PowerSpectrumProbe: a test analyzer that, after each event, describes the
// graphs on the named canvases on standard output, so that tests can follow
// what a monitor drew event by event without a live display:
//   PSProbe <event> canvas <name> logx <0|1> modified <0|1> graphs <count>
//   PSProbe <event> graph <name> opt <draw option> n <points> min <y min> max <y max>
// (the y range of the graph's frame, as a y-axis SetRangeUser sets it)
//   PSProbe <event> x <the x values>
//   PSProbe <event> y <the y values>
// (the values of all points, or of the listed ones).
// A canvas that does not exist prints "PSProbe <event> canvas <name> none".
// "modified" is whether the canvas was changed since its last Update.
//
// Configuration:
//   canvases ([])   names of the canvases to describe
//   points ([])     indices of the points whose values are printed (default: all)
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "fhiclcpp/ParameterSet.h"

#include "TCanvas.h"
#include "TGraph.h"
#include "TH1F.h"
#include "TList.h"
#include "TROOT.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {

class PowerSpectrumProbe : public art::EDAnalyzer {
 public:
  explicit PowerSpectrumProbe(fhicl::ParameterSet const& ps)
      : art::EDAnalyzer(ps),
        canvases_(ps.get<std::vector<std::string>>("canvases", {})),
        points_(ps.get<std::vector<int>>("points", {})) {}

  void analyze(art::Event const& e) override {
    for (auto const& name : canvases_) describe(e.event(), name);
  }

 private:
  void values(unsigned event, char const* what, Double_t const* v, Int_t n) const {
    std::ostringstream os;
    os.precision(12);
    os << "PSProbe " << event << " " << what;
    if (points_.empty())
      for (Int_t i = 0; i < n; ++i) os << " " << v[i];
    for (int i : points_) os << " " << (i >= 0 && i < n ? v[i] : 0.0);
    std::cout << os.str() << "\n";
  }

  void describe(unsigned event, std::string const& name) const {
    auto* canvas = dynamic_cast<TCanvas*>(gROOT->FindObject(name.c_str()));
    if (canvas == nullptr) {
      std::cout << "PSProbe " << event << " canvas " << name << " none\n";
      return;
    }
    TList* objects = canvas->GetListOfPrimitives();
    std::vector<std::pair<TGraph*, std::string>> graphs;
    for (Int_t i = 0; i < objects->GetSize(); ++i)
      if (auto* g = dynamic_cast<TGraph*>(objects->At(i)))
        graphs.emplace_back(g, objects->GetOptionAt(i));
    std::cout << "PSProbe " << event << " canvas " << name << " logx " << canvas->GetLogx()
              << " modified " << (canvas->IsModified() ? 1 : 0) << " graphs " << graphs.size()
              << "\n";
    for (auto const& [g, opt] : graphs) {
      std::cout << "PSProbe " << event << " graph " << g->GetName() << " opt " << opt << " n "
                << g->GetN() << " min " << g->GetHistogram()->GetMinimum() << " max "
                << g->GetHistogram()->GetMaximum() << "\n";
      values(event, "x", g->GetX(), g->GetN());
      values(event, "y", g->GetY(), g->GetN());
    }
  }

  std::vector<std::string> canvases_;
  std::vector<int> points_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::PowerSpectrumProbe)
