// Test analyzer: logs its callbacks and what it finds. Configuration:
//   log (required)       callback log file
//   things ([])          input tags of arttest::Thing products to read
//   fragments ([])       input tags of std::vector<artdaq::Fragment> to read
//   useService (false)   log the test service's current run in beginRun
//   required ("")        a key it must find (for missing-key tests)
//   deref ("")           an input tag dereferenced without checking the
//                        handle (for product-not-found tests)
#include "ArtTestLog.h"
#include "ArtTestService.h"
#include "ArtTestThing.h"

#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"
#include "artdaq-core/Data/Fragment.hh"

#include <vector>

namespace arttest {

class ArtTestAnalyzer : public art::EDAnalyzer {
 public:
  explicit ArtTestAnalyzer(fhicl::ParameterSet const& ps)
      : log_(ps.get<std::string>("log")),
        things_(ps.get<std::vector<std::string>>("things", {})),
        fragments_(ps.get<std::vector<std::string>>("fragments", {})),
        useService_(ps.get<bool>("useService", false)),
        deref_(ps.get<std::string>("deref", "")) {
    std::string const required = ps.get<std::string>("required", "");
    if (!required.empty()) ps.get<int>(required);
  }

  void beginJob() override { logLine(log_, moduleLabel() + " beginJob"); }
  void beginRun(art::Run const& r) override {
    std::string line = moduleLabel() + " beginRun " + std::to_string(r.run());
    if (useService_)
      line += " service " + std::to_string(art::ServiceHandle<ArtTestService>()->currentRun());
    logLine(log_, line);
  }
  void beginSubRun(art::SubRun const& s) override {
    logLine(log_, moduleLabel() + " beginSubRun " + std::to_string(s.run()) + " " +
                      std::to_string(s.subRun()));
  }
  void analyze(art::Event const& e) override {
    std::string line = moduleLabel() + " analyze " + std::to_string(e.run()) + " " +
                       std::to_string(e.subRun()) + " " + std::to_string(e.event());
    for (auto const& tag : things_) {
      art::Handle<Thing> h;
      line += " " + tag + "=" +
              (e.getByLabel(tag, h) ? std::to_string(h->value) + "/" + h->note : "missing");
    }
    for (auto const& tag : fragments_) {
      art::Handle<std::vector<artdaq::Fragment>> h;
      line += " " + tag + "=" +
              (e.getByLabel(tag, h) ? std::to_string((*h)[0].sequenceID()) : "missing");
    }
    if (!deref_.empty()) {
      art::Handle<Thing> h;
      e.getByLabel(deref_, h);
      line += " deref=" + std::to_string(h->value);
    }
    logLine(log_, line);
  }
  void endSubRun(art::SubRun const& s) override {
    logLine(log_, moduleLabel() + " endSubRun " + std::to_string(s.run()) + " " +
                      std::to_string(s.subRun()));
  }
  void endRun(art::Run const& r) override {
    logLine(log_, moduleLabel() + " endRun " + std::to_string(r.run()));
  }
  void endJob() override { logLine(log_, moduleLabel() + " endJob"); }

 private:
  std::string log_;
  std::vector<std::string> things_;
  std::vector<std::string> fragments_;
  bool useService_;
  std::string deref_;
};

}  // namespace arttest

DEFINE_ART_MODULE(arttest::ArtTestAnalyzer)
