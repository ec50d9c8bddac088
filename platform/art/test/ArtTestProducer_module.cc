// Test producer. Configuration:
//   instance ("")        instance name of its products
//   value (0)            puts arttest::Thing{value + event number, label}
//   fragments (false)    also puts std::vector<artdaq::Fragment> with one
//                        fragment whose sequence ID is the event number
//   declareNoDict (false) declares an arttest::NoDict product (never put)
//   putUndeclared (false) puts an int it never declared
//   log ("")             callback log file
#include "ArtTestLog.h"
#include "ArtTestThing.h"

#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "artdaq-core/Data/Fragment.hh"

#include <memory>
#include <vector>

namespace arttest {

class ArtTestProducer : public art::EDProducer {
 public:
  explicit ArtTestProducer(fhicl::ParameterSet const& ps)
      : instance_(ps.get<std::string>("instance", "")),
        value_(ps.get<int>("value", 0)),
        fragments_(ps.get<bool>("fragments", false)),
        putUndeclared_(ps.get<bool>("putUndeclared", false)),
        log_(ps.get<std::string>("log", "")) {
    produces<Thing>(instance_);
    if (fragments_) produces<std::vector<artdaq::Fragment>>(instance_);
    if (ps.get<bool>("declareNoDict", false)) produces<NoDict>(instance_);
    logLine(log_, moduleLabel() + " constructed");
  }

  void beginJob() override { logLine(log_, moduleLabel() + " beginJob"); }
  void beginRun(art::Run& r) override {
    logLine(log_, moduleLabel() + " beginRun " + std::to_string(r.run()));
  }
  void produce(art::Event& e) override {
    logLine(log_, moduleLabel() + " produce " + std::to_string(e.event()));
    auto thing = std::make_unique<Thing>();
    thing->value = value_ + static_cast<int>(e.event());
    thing->note = moduleLabel();
    e.put(std::move(thing), instance_);
    if (fragments_) {
      auto frags = std::make_unique<std::vector<artdaq::Fragment>>();
      frags->emplace_back(2, e.event(), 7);
      e.put(std::move(frags), instance_);
    }
    if (putUndeclared_) e.put(std::make_unique<int>(1), "undeclared");
  }
  void endRun(art::Run& r) override {
    logLine(log_, moduleLabel() + " endRun " + std::to_string(r.run()));
  }
  void endJob() override { logLine(log_, moduleLabel() + " endJob"); }

 private:
  std::string instance_;
  int value_;
  bool fragments_;
  bool putUndeclared_;
  std::string log_;
};

}  // namespace arttest

DEFINE_ART_MODULE(arttest::ArtTestProducer)
