// art::EDProducer: base of modules that make products. The framework calls
// produce once per event on every path the module is on (at most once per
// event), and the run and subrun callbacks at each transition.
#ifndef art_Framework_Core_EDProducer_h
#define art_Framework_Core_EDProducer_h

#include "art/Framework/Core/ProducerBase.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Principal/SubRun.h"

namespace fhicl {
class ParameterSet;
}

namespace art {

class EDProducer : public ProducerBase {
 public:
  EDProducer() = default;
  // For modules that pass their configuration on; it is not used.
  explicit EDProducer(fhicl::ParameterSet const&) {}

  // Once per event: read products with getByLabel, add them with put.
  virtual void produce(Event& e) = 0;
  virtual void beginRun(Run&) {}
  virtual void endRun(Run&) {}
  virtual void beginSubRun(SubRun&) {}
  virtual void endSubRun(SubRun&) {}
};

}  // namespace art

#endif
