// Test producer that fails on purpose. Configuration:
//   where ("produce")  "constructor", "beginJob", "beginRun" or "produce"
//   atEvent (1)        event number at which produce fails
//   kind ("cet")       what it throws: "cet" (cet::exception "TestFailure"),
//                      "std" (std::runtime_error) or "string" (a std::string)
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"

#include "cetlib/exception.h"

#include <stdexcept>
#include <string>

namespace arttest {

class ArtTestThrower : public art::EDProducer {
 public:
  explicit ArtTestThrower(fhicl::ParameterSet const& ps)
      : where_(ps.get<std::string>("where", "produce")),
        atEvent_(ps.get<unsigned>("atEvent", 1)),
        kind_(ps.get<std::string>("kind", "cet")) {
    if (where_ == "constructor") fail();
  }

  void beginJob() override {
    if (where_ == "beginJob") fail();
  }
  void beginRun(art::Run&) override {
    if (where_ == "beginRun") fail();
  }
  void produce(art::Event& e) override {
    if (where_ == "produce" && e.event() == atEvent_) fail();
  }

 private:
  void fail() const {
    if (kind_ == "std") throw std::runtime_error("deliberate failure in " + where_);
    if (kind_ == "string") throw std::string("deliberate failure in " + where_);
    throw cet::exception("TestFailure") << "deliberate failure in " << where_;
  }

  std::string where_;
  unsigned atEvent_;
  std::string kind_;
};

}  // namespace arttest

DEFINE_ART_MODULE(arttest::ArtTestThrower)
