// art::EDAnalyzer: base of modules that read events without changing them.
// Analyzers run on end paths, on every event unless their configuration
// selects trigger paths with "SelectEvents".
#ifndef art_Framework_Core_EDAnalyzer_h
#define art_Framework_Core_EDAnalyzer_h

#include "art/Framework/Core/ModuleBase.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Principal/SubRun.h"

namespace fhicl {
class ParameterSet;
}

namespace art {

class EDAnalyzer : public ModuleBase {
 public:
  EDAnalyzer() = default;
  // For modules that pass their configuration on; it is not used.
  explicit EDAnalyzer(fhicl::ParameterSet const&) {}

  // Once per event.
  virtual void analyze(Event const& e) = 0;
  virtual void beginRun(Run const&) {}
  virtual void endRun(Run const&) {}
  virtual void beginSubRun(SubRun const&) {}
  virtual void endSubRun(SubRun const&) {}
};

}  // namespace art

#endif
