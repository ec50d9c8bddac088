/*
 * Defines a service whose constructor fetches ArtTestService and logs its current run, so that
 * service must be available by then.
 */
#include "ArtTestLog.h"
#include "ArtTestService.h"

#include "art/Framework/Services/Registry/ServiceHandle.h"

namespace arttest {

ArtTestOtherService::ArtTestOtherService(fhicl::ParameterSet const& ps) {
  art::ServiceHandle<ArtTestService> svc;
  logLine(ps.get<std::string>("log", ""),
          "other service constructed, sees run " + std::to_string(svc->currentRun()));
}

}  // namespace arttest

DEFINE_ART_SERVICE(arttest::ArtTestOtherService)
