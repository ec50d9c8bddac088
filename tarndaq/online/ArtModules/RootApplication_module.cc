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
// The page's status line follows the job (only the first RootApplication
// publishes it): the run and subrun, the last event number, the events seen
// in the run and the event rate over the last few seconds (at the run's end,
// its mean rate), and the state:
// "running" during a run, "run ended" after every module's endRun (the page
// then shows the canvases' final state), "job ended" while dont_quit holds
// the page open after the last run.
//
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
#include <cstdio>
#include <map>
#include <memory>
#include <string>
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
  // Shows the new run as running on the page.
  void beginRun(art::Run const& r) override;
  // Lets the display take its pending requests (the result is not used) and
  // follows the event on the page's status line.
  void analyze(art::Event const& e) override;
  // With dont_quit, runs the event loop (returning when the user quits).
  void endJob() override;

 private:
  using Clock = std::chrono::steady_clock;
  // Refreshes every canvas (after every module's endRun of run r).
  void refreshCanvases(art::Run const& r);
  // Publishes the status line with the given state (first module only).
  void publishStatus(std::string const& state);

  std::unique_ptr<TApplication> app_;  // empty unless this module made the application
  bool force_new_;
  bool dont_quit_;
  sigc::connection end_of_run_;  // connected in the job's first RootApplication only
  // The status line: this run's numbers and the rate's sampling point.
  unsigned run_ = 0, subrun_ = 0;
  unsigned long long event_ = 0, events_ = 0;
  bool in_run_ = false;
  double rate_ = 0;
  Clock::time_point run_began_{}, rate_since_{}, last_published_{};
  unsigned long long rate_events_ = 0;
};

namespace {

// How often the wait of dont_quit looks for an interrupt.
constexpr int kInterruptPollMs = 50;
// The status line is published at most this often during a run, and the rate
// is taken over at least this long a span.
constexpr auto kStatusPeriod = std::chrono::milliseconds(200);
constexpr auto kRateSpan = std::chrono::seconds(2);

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
  in_run_ = false;
  // Once the run is over the line gives its mean rate.
  double const seconds = std::chrono::duration<double>(Clock::now() - run_began_).count();
  rate_ = seconds > 0 ? events_ / seconds : 0;
  publishStatus("run ended");
}

void RootApplication::publishStatus(std::string const& state) {
  if (refresher != this) return;
  std::map<std::string, std::string> fields{{"state", state}};
  if (run_ != 0 || in_run_) {
    fields["run"] = std::to_string(run_);
    fields["subrun"] = std::to_string(subrun_);
    fields["events"] = std::to_string(events_);
    if (events_ > 0) fields["event"] = std::to_string(event_);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", rate_);
    fields["rate"] = rate;
  }
  TApplication::SetDisplayStatus(fields);
  last_published_ = Clock::now();
}

void RootApplication::beginRun(art::Run const& r) {
  run_ = r.run();
  subrun_ = 0;
  event_ = events_ = rate_events_ = 0;
  rate_ = 0;
  in_run_ = true;
  run_began_ = rate_since_ = Clock::now();
  publishStatus("running");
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

void RootApplication::analyze(art::Event const& e) {
  gSystem->ProcessEvents();
  if (refresher != this) return;
  run_ = e.run();
  subrun_ = e.subRun();
  event_ = e.event();
  ++events_;
  Clock::time_point const now = Clock::now();
  if (now - rate_since_ >= kRateSpan) {
    rate_ = (events_ - rate_events_) / std::chrono::duration<double>(now - rate_since_).count();
    rate_since_ = now;
    rate_events_ = events_;
  } else if (rate_events_ == 0) {
    // Until the first span is over: the rate since the run began.
    double const seconds = std::chrono::duration<double>(now - rate_since_).count();
    if (seconds >= 0.2) rate_ = events_ / seconds;
  }
  if (events_ == 1 || now - last_published_ >= kStatusPeriod) publishStatus("running");
}

void RootApplication::endJob() {
  publishStatus("job ended");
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
