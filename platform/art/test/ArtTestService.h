// Test service: remembers the run announced by the pre-begin-run signal, so
// that modules can check it already in their beginRun. Configuration: "log"
// (file for arttest::logLine, default none).
#ifndef art_test_ArtTestService_h
#define art_test_ArtTestService_h

#include "art/Framework/Principal/Run.h"
#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Services/Registry/ServiceMacros.h"

#include "fhiclcpp/ParameterSet.h"

#include <string>

namespace arttest {

class ArtTestService {
 public:
  ArtTestService(fhicl::ParameterSet const& ps, art::ActivityRegistry& reg);
  // -1 before the first run.
  int currentRun() const { return currentRun_; }
  void preBeginRun(art::Run const& r);

 private:
  std::string log_;
  int currentRun_ = -1;
};

// Test service that uses ArtTestService in its constructor (made on demand
// even when configured after this one).
class ArtTestOtherService {
 public:
  explicit ArtTestOtherService(fhicl::ParameterSet const& ps);
};

}  // namespace arttest

DECLARE_ART_SERVICE(arttest::ArtTestService, LEGACY)

#endif
