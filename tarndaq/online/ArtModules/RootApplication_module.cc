// RootApplication: gives the monitoring modules of a job a live ROOT
// graphics environment. At the start of the job it makes sure a ROOT
// application exists, so that the canvases the monitors make at each run
// start are shown; for every event it lets the display take its pending
// requests; at the end of the job, on request, it keeps the display live
// until the user quits it. The framework calls every beginJob before any
// beginRun, so the application exists before any canvas is made.
//
// At the end of each run, after every module's endRun, it refreshes every
// canvas on the display once (TCanvas::Refresh), so that the page shows the
// canvases' final state whatever each monitor last refreshed: monitors update
// their canvases every so many events, and the fills after the last of those
// would otherwise never reach the page. With the display on, it logs how many
// canvases it refreshed. Of several RootApplication modules in a job only the
// first made does this.
//
// Keys:
//   force_new  (bool, true)   make an application even when one exists
//   dont_quit  (bool, false)  at the end of the job, run the application's
//                             event loop until the user quits (the page's
//                             Quit control, or Ctrl-C: the job then closes
//                             its files and exits with status 130)
// Outside batch mode a display that cannot start (its port in use, or
// TARNDAQ_DISPLAY_PORT no port) stops the job at beginJob, naming the port;
// TARNDAQ_DISPLAY_PORT=0 takes a free port, printed as "display: URL".
// With dont_quit and no application of its own (force_new false and one
// already there), the module runs the existing global application's loop, so
// that the windows stay live as asked.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/EventProcessor/StopRequest.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Services/Registry/ServicesManager.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include "TApplication.h"
#include "TCanvas.h"
#include "TCollection.h"
#include "TROOT.h"
#include "TSeqCollection.h"
#include "TSystem.h"

#include <sigc++/sigc++.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tarn {

class RootApplication : public art::EDAnalyzer {
 public:
  // Reads the keys and, as the job's first RootApplication, watches the end
  // of every run. Throws cet::exception "Configuration" for keys of the wrong type.
  explicit RootApplication(fhicl::ParameterSet const& ps);
  RootApplication(RootApplication const&) = delete;
  RootApplication& operator=(RootApplication const&) = delete;
  ~RootApplication() override;

  // Makes the application "noapplication" when there is none or force_new is
  // set. Throws cet::exception "Display" when, outside batch mode, its display
  // cannot start (the message names the port).
  void beginJob() override;
  // Lets the display take its pending requests (the result is not used).
  void analyze(art::Event const& e) override;
  // With dont_quit, runs the event loop (returning when the user quits).
  void endJob() override;

 private:
  // Refreshes every canvas (after every module's endRun of run r).
  void refreshCanvases(art::Run const& r);

  std::unique_ptr<TApplication> app_;  // empty unless this module made the application
  bool force_new_;
  bool dont_quit_;
  sigc::connection end_of_run_;  // connected in the job's first RootApplication only
};

namespace {

// How often the wait of dont_quit looks for an interrupt.
constexpr int kInterruptPollMs = 50;

// The RootApplication that refreshes the canvases at the end of each run.
RootApplication const* refresher = nullptr;

}  // namespace

RootApplication::RootApplication(fhicl::ParameterSet const& ps)
    : force_new_(ps.get<bool>("force_new", true)), dont_quit_(ps.get<bool>("dont_quit", false)) {
  art::ServicesManager* services = art::ServicesManager::current();
  if (refresher != nullptr || services == nullptr) return;
  refresher = this;
  end_of_run_ = services->activityRegistry().sPostEndRun.connect(
      [this](art::Run const& r) { refreshCanvases(r); });
}

RootApplication::~RootApplication() {
  end_of_run_.disconnect();
  if (refresher == this) refresher = nullptr;
}

void RootApplication::refreshCanvases(art::Run const& r) {
  int shown = 0;
  TIter next(gROOT->GetListOfCanvases());
  while (TObject* obj = next()) {
    if (auto* canvas = dynamic_cast<TCanvas*>(obj); canvas != nullptr && canvas->Refresh()) ++shown;
  }
  if (shown > 0)
    mf::LogInfo("RootApplication") << "end of run " << r.run() << ": display refreshed (" << shown
                                   << (shown == 1 ? " canvas)" : " canvases)");
}

void RootApplication::beginJob() {
  if (gApplication != nullptr && !force_new_) return;
  Int_t argc = 0;
  app_ = std::make_unique<TApplication>("noapplication", &argc, nullptr);
  // A job asked to show its canvases must not run on unseen: a port in use
  // (another job's display) or a bad TARNDAQ_DISPLAY_PORT stops it.
  if (*app_->DisplayError() != '\0')
    throw cet::exception("Display") << "the live display cannot start: " << app_->DisplayError();
}

void RootApplication::analyze(art::Event const&) {
  gSystem->ProcessEvents();
}

void RootApplication::endJob() {
  if (!dont_quit_) return;
  TApplication* app = app_ ? app_.get() : gApplication;
  if (app == nullptr) return;
  // Ctrl-C ends the wait as the Quit control does, so that the job still
  // closes its files. The watcher repeats ExitLoop while the interrupt stands:
  // one made before the loop started would be forgotten when it starts.
  std::atomic<bool> done{false};
  std::thread watcher([&done] {
    while (!done) {
      if (art::stopRequested()) gSystem->ExitLoop();
      std::this_thread::sleep_for(std::chrono::milliseconds(kInterruptPollMs));
    }
  });
  app->Run(kTRUE);
  done = true;
  watcher.join();
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::RootApplication)
