// art::EDFilter: base of modules that decide whether an event goes on along
// a path. filter returns true to let the event pass; false ends the path for
// that event. Filters may make products like producers.
#ifndef art_Framework_Core_EDFilter_h
#define art_Framework_Core_EDFilter_h

#include "art/Framework/Core/ProducerBase.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Principal/SubRun.h"

namespace fhicl {
class ParameterSet;
}

namespace art {

class EDFilter : public ProducerBase {
 public:
  EDFilter() = default;
  // For modules that pass their configuration on; it is not used.
  explicit EDFilter(fhicl::ParameterSet const&) {}

  // Once per event: true lets the event pass.
  virtual bool filter(Event& e) = 0;
  virtual void beginRun(Run&) {}
  virtual void endRun(Run&) {}
  virtual void beginSubRun(SubRun&) {}
  virtual void endSubRun(SubRun&) {}
};

}  // namespace art

#endif
