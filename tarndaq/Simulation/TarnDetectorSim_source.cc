// TarnDetectorSim: an input source that makes detector events with DetectorSim
// and puts their fragments into each event as the DAQ does, under the label
// "daq": std::vector<artdaq::Fragment> instances "V1720", "V1724" (only when
// v1724_boards > 0), "V1495" and "V1190". Events are numbered from firstEvent
// in one run and subrun; numberEvents (negative: no limit) ends the job, as do
// the framework's maxEvents and -n. The keys are those of DetectorSimConfig.hh.
#include "art/Framework/Core/InputSource.h"
#include "art/Framework/Core/InputSourceMacros.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/Simulation/DetectorSim.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {

class TarnDetectorSim : public art::InputSource {
 public:
  using Fragments = std::vector<artdaq::Fragment>;

  // Reads and checks the configuration (fhicl::exception for a wrong type,
  // cet::exception "DetectorSimConfig" for a value out of range).
  TarnDetectorSim(fhicl::ParameterSet const& ps, art::InputSourceDescription const& d)
      : art::InputSource(d), sim_(detectorSimConfig(ps)) {
    produces<Fragments>("V1720", "daq");
    if (sim_.config().v1724_boards > 0) produces<Fragments>("V1724", "daq");
    produces<Fragments>("V1495", "daq");
    produces<Fragments>("V1190", "daq");
  }

  ItemType nextItem() override {
    int64_t const limit = sim_.config().numberEvents;
    return limit >= 0 && made_ >= static_cast<uint64_t>(limit) ? IsStop : IsEvent;
  }

  // Makes the next event; throws cet::exception "EventNumberOverflow" when its
  // number would not fit in 32 bits.
  std::unique_ptr<art::EventPrincipal> readEvent() override {
    DetectorSimConfig const& c = sim_.config();
    uint64_t const number = uint64_t{c.firstEvent} + made_;
    if (number >= art::kInvalidNumber)
      throw cet::exception("EventNumberOverflow")
          << "TarnDetectorSim: event number " << number << " (event " << made_ + 1
          << " counted from firstEvent " << c.firstEvent << ") does not fit in 32 bits";
    ++made_;
    auto const event = static_cast<uint32_t>(number);
    auto ep = makeEventPrincipal(art::EventID(c.run, c.subRun, event));
    SimEvent ev = sim_.next(event);
    put(*ep, std::make_unique<Fragments>(std::move(ev.v1720)), "V1720", "daq");
    if (c.v1724_boards > 0)
      put(*ep, std::make_unique<Fragments>(std::move(ev.v1724)), "V1724", "daq");
    put(*ep, std::make_unique<Fragments>(std::move(ev.v1495)), "V1495", "daq");
    put(*ep, std::make_unique<Fragments>(std::move(ev.v1190)), "V1190", "daq");
    return ep;
  }

 private:
  DetectorSim sim_;
  uint64_t made_ = 0;
};

}  // namespace tarn

DEFINE_ART_INPUT_SOURCE(tarn::TarnDetectorSim)
