// Shifter: copies an event's digitizer fragments of one model and moves every
// sample of the copy by a fixed offset, as long as the moved value stays
// inside the model's ADC range (a sample that would leave it keeps its value).
// The copy is put under the shifter's own module label and the same instance
// name, so that later modules can be pointed at shifted data. Headers,
// metadata and payload bytes after the last sample are copied unchanged.
//
// Configuration:
//   raw_label      ("daq")     module label of the input fragments
//   instance_name  (required)  "V1720" (0-4095) or "V1724" (0-16383)
//   shift          (required)  offset added to every sample, may be negative
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

class Shifter : public art::EDProducer {
 public:
  // Throws std::runtime_error "invalid instance name (V1720/V1724 good)" for
  // any other instance, after declaring the output product.
  explicit Shifter(fhicl::ParameterSet const& ps);

  // Puts the shifted copy of ("raw_label", "instance_name"); a missing product
  // ends the event with the framework's product-not-found error, a fragment
  // whose header does not fit its payload with "BadFragment".
  void produce(art::Event& e) override;
  void endSubRun(art::SubRun&) override {}
  void endRun(art::Run&) override {}

 private:
  // Shifts the samples of f in place.
  void shift(artdaq::Fragment& f) const;

  std::string const raw_label_;
  std::string const inst_name_;
  int shift_;
  int count_max_;
};

namespace {

int countMax(std::string const& instance) {
  if (instance == "V1720") return Properties_t<12>::count_max();
  if (instance == "V1724") return Properties_t<14>::count_max();
  return 0;
}

}  // namespace

Shifter::Shifter(fhicl::ParameterSet const& ps)
    : raw_label_(ps.get<std::string>("raw_label", "daq")),
      inst_name_(ps.get<std::string>("instance_name")),
      shift_(ps.get<int>("shift")),
      count_max_(countMax(inst_name_)) {
  produces<std::vector<artdaq::Fragment>>(inst_name_);
  if (count_max_ == 0) throw std::runtime_error("invalid instance name (V1720/V1724 good)");
}

void Shifter::produce(art::Event& e) {
  art::Handle<std::vector<artdaq::Fragment>> raw;
  e.getByLabel(raw_label_, inst_name_, raw);
  auto copy = std::make_unique<std::vector<artdaq::Fragment>>(*raw);
  for (artdaq::Fragment& f : *copy) shift(f);
  e.put(std::move(copy), inst_name_);
}

void Shifter::shift(artdaq::Fragment& f) const {
  checkV172xFragment(f, false);
  std::size_t const n = V172xFragment(f).total_adc_values();
  // The samples start right after the 16-byte header.
  adc_type* s = reinterpret_cast<adc_type*>(f.dataBegin() + 2);
  for (adc_type* const end = s + n; s != end; ++s) {
    // Wider than int, so that any configured offset adds without overflow.
    long long const v = static_cast<long long>(*s) + shift_;
    if (v >= 0 && v < count_max_) *s = static_cast<adc_type>(v);
  }
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::Shifter)
