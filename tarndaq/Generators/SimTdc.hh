// SimTdc: the simulated V1190 TDC (SimGenerator.hh): per trigger a Poisson
// number (tdc_mean_hits, at most 4000) of leading-edge measurements on random
// channels at random times, drawn from the trigger's own seed.
#ifndef tarndaq_Generators_SimTdc_hh
#define tarndaq_Generators_SimTdc_hh

#include "tarndaq/Generators/SimGenerator.hh"

namespace tarn {

class SimTdc : public SimGenerator {
 public:
  explicit SimTdc(SimSettings const& settings);

 private:
  artdaq::Fragment make(std::uint32_t run, SequenceTriggerInfo const& t,
                        uint32_t event) const override;
};

}  // namespace tarn

#endif
