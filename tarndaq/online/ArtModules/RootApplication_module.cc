// RootApplication: gives the monitoring modules of a job a live ROOT
// graphics environment. At the start of the job it makes sure a ROOT
// application exists, so that the canvases the monitors make at each run
// start are shown; for every event it lets the display take its pending
// requests; at the end of the job, on request, it keeps the display live
// until the user quits it. The framework calls every beginJob before any
// beginRun, so the application exists before any canvas is made.
//
// Keys:
//   force_new  (bool, true)   make an application even when one exists
//   dont_quit  (bool, false)  at the end of the job, run the application's
//                             event loop until the user quits
// With dont_quit and no application of its own (force_new false and one
// already there), the module runs the existing global application's loop, so
// that the windows stay live as asked.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "fhiclcpp/ParameterSet.h"

#include "TApplication.h"
#include "TSystem.h"

#include <memory>

namespace tarn {

class RootApplication : public art::EDAnalyzer {
 public:
  explicit RootApplication(fhicl::ParameterSet const& ps)
      : force_new_(ps.get<bool>("force_new", true)), dont_quit_(ps.get<bool>("dont_quit", false)) {}

  // Makes the application "noapplication" when there is none or force_new is set.
  void beginJob() override;
  // Lets the display take its pending requests (the result is not used).
  void analyze(art::Event const& e) override;
  // With dont_quit, runs the event loop (returning when the user quits).
  void endJob() override;

 private:
  std::unique_ptr<TApplication> app_;  // empty unless this module made the application
  bool force_new_;
  bool dont_quit_;
};

void RootApplication::beginJob() {
  if (gApplication != nullptr && !force_new_) return;
  Int_t argc = 0;
  app_ = std::make_unique<TApplication>("noapplication", &argc, nullptr);
}

void RootApplication::analyze(art::Event const&) { gSystem->ProcessEvents(); }

void RootApplication::endJob() {
  if (!dont_quit_) return;
  TApplication* app = app_ ? app_.get() : gApplication;
  if (app != nullptr) app->Run(kTRUE);
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::RootApplication)
