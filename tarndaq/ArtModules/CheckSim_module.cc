// CheckSim: fills one histogram, "v1724 counts", with every ADC value of
// every V1724 digitizer fragment (product "daq", "V1724") of every event, so
// that the distribution of sample values of simulated or recorded V1724 data
// can be inspected in the job's histogram file. The histogram has one bin per
// 16-bit value (65536 bins centred on 0 .. 65535) and belongs to the
// TFileService, which writes it at the end of the job.
//
// The module reads no configuration. An event without the V1724 product ends
// with the framework's product-not-found error; a fragment whose header claims
// more samples than it holds ends the event with "BadFragment" (the samples
// are not read past the fragment's end).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Services/Optional/TFileService.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/FragmentCheck.hh"
#include "tarndaq/DAQ/V172xFragment.hh"

#include "TH1F.h"

#include <vector>

class CheckSim : public art::EDAnalyzer {
 public:
  explicit CheckSim(fhicl::ParameterSet const&) {}

  // Makes the histogram through the TFileService (the service's
  // "ServiceNotFound" error when the job has none).
  void beginJob() override;
  // Fills the histogram with every sample of every V1724 fragment.
  void analyze(art::Event const& e) override;

 private:
  TH1F* v1724_counts_ = nullptr;
};

void CheckSim::beginJob() {
  art::ServiceHandle<art::TFileService> tfs;
  v1724_counts_ = tfs->make<TH1F>("v1724 counts", "channel counts for v1724", 65536, -0.5, 65535.5);
}

void CheckSim::analyze(art::Event const& e) {
  art::Handle<std::vector<artdaq::Fragment>> fragments;
  e.getByLabel("daq", "V1724", fragments);
  for (artdaq::Fragment const& f : *fragments) {
    tarn::checkV172xFragment(f, false);
    tarn::V172xFragment const overlay(f);
    for (tarn::adc_type const* adc = overlay.dataBegin(); adc != overlay.dataEnd(); ++adc)
      v1724_counts_->Fill(*adc, 1.0);
  }
}

DEFINE_ART_MODULE(CheckSim)
