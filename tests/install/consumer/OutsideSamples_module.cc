// An experiment's own analyzer, built outside the tree against the installed
// tarndaq: fills a histogram of every V1720 sample through the TFileService
// and prints its entries and mean at the end of the job.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Services/Optional/TFileService.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "tarndaq/DAQ/V172xFragment.hh"

#include "TH1F.h"

#include <iostream>
#include <vector>

class OutsideSamples : public art::EDAnalyzer {
 public:
  explicit OutsideSamples(fhicl::ParameterSet const&) {}
  void beginJob() override {
    art::ServiceHandle<art::TFileService> tfs;
    samples_ = tfs->make<TH1F>("samples", "V1720 samples", 4096, -0.5, 4095.5);
  }
  void analyze(art::Event const& e) override {
    art::Handle<std::vector<artdaq::Fragment>> fragments;
    e.getByLabel("daq", "V1720", fragments);
    for (artdaq::Fragment const& f : *fragments) {
      tarn::V172xFragment const overlay(f);
      for (tarn::adc_type const* adc = overlay.dataBegin(); adc != overlay.dataEnd(); ++adc)
        samples_->Fill(*adc);
    }
  }
  void endJob() override {
    std::cout << "OutsideSamples: " << samples_->GetEntries() << " samples, mean "
              << samples_->GetMean() << std::endl;
  }

 private:
  TH1F* samples_ = nullptr;
};

DEFINE_ART_MODULE(OutsideSamples)
