// DetectorSimProbe: a test analyzer for the detector simulation source. For
// every event it appends one line to the file "output":
//   <run> <subrun> <event> <instance>=<fragments>:<checksum> ...
// for each product instance of ("daq", instance) listed in "instances", with
// the FNV-1a checksum of the fragments' raw words (fragmentsChecksum in
// SimChecksum.hh), or <instance>=missing when the event lacks it.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "tarndaq/Simulation/SimChecksum.hh"

#include <fstream>
#include <string>
#include <vector>

namespace tarn {

class DetectorSimProbe : public art::EDAnalyzer {
 public:
  explicit DetectorSimProbe(fhicl::ParameterSet const& ps)
      : output_(ps.get<std::string>("output")),
        instances_(ps.get<std::vector<std::string>>("instances")) {}

  void analyze(art::Event const& e) override {
    std::ofstream out(output_, std::ios::app);
    out << e.run() << ' ' << e.subRun() << ' ' << e.event();
    for (auto const& instance : instances_) {
      art::Handle<std::vector<artdaq::Fragment>> h;
      out << ' ' << instance << '=';
      if (e.getByLabel("daq", instance, h))
        out << h->size() << ':' << fragmentsChecksum(*h);
      else
        out << "missing";
    }
    out << '\n';
  }

 private:
  std::string output_;
  std::vector<std::string> instances_;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::DetectorSimProbe)
