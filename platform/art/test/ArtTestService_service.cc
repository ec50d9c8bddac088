/*
 * Subscribes a member callback to the registry's signal at construction; each signal then stores
 * the run number first and writes its log line afterwards.
 */
#include "ArtTestService.h"

#include "ArtTestLog.h"

namespace arttest {

ArtTestService::ArtTestService(fhicl::ParameterSet const& ps, art::ActivityRegistry& reg)
    : log_(ps.get<std::string>("log", "")) {
  reg.watchPreBeginRun(this, &ArtTestService::preBeginRun);
  logLine(log_, "service constructed");
}

void ArtTestService::preBeginRun(art::Run const& r) {
  currentRun_ = static_cast<int>(r.run());
  logLine(log_, "service preBeginRun " + std::to_string(r.run()));
}

}  // namespace arttest

DEFINE_ART_SERVICE(arttest::ArtTestService)
