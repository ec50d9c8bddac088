// MonitorBaseline: watches the baseline level and the noise of every
// digitizer channel. For each present channel of each event it takes the mean
// and the population standard deviation over the whole record and fills them
// against the global channel (board ID * 8 + channel) into the 2-D histograms
// "mean" and "sigma", shown side by side on the canvas "Baseline". On request
// only randomly triggered events (no signal in the waveforms) are used.
//
// Keys:
//   board_type   (string, "V1720")  digitizer product instance
//   random_only  (bool, false)      use only events whose trigger type is random
//   prescale     (int, 100)         refresh the canvas after fragments whose
//                                   sequence ID is a multiple of this (at least 1)
// Products read: ("daq", "V1495") and ("daq", board_type), or, when the latter
// is absent, ("unhuff" + board_type, board_type). Events without them are
// ignored. A fragment the monitor cannot use (a digitizer header that does not
// fit its payload, no channels, a digitizer record cut short; with random_only
// a trigger fragment shorter than its record) is skipped, with one error line
// per run and kind of fault. The display needs an application
// (RootApplication) in the job to be shown live. At the end of each run both
// histograms are kept in the job's histogram file (RunArchive.hh).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Principal/Run.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/online/ArtModules/DigitizerProducts.hh"
#include "tarndaq/online/ArtModules/DisplayStyle.hh"
#include "tarndaq/online/ArtModules/FragmentUse.hh"
#include "tarndaq/online/ArtModules/RunArchive.hh"

#include "TCanvas.h"
#include "TH2F.h"
#include "TRootCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

}  // namespace

class MonitorBaseline : public art::EDAnalyzer {
 public:
  // Reads the keys; a prescale below 1 is refused (cet::exception "Configuration").
  explicit MonitorBaseline(fhicl::ParameterSet const& ps);

  // Makes the canvas "Baseline" and the empty histograms "mean" and "sigma".
  void beginRun(art::Run const& r) override;
  // Fills mean and sigma of every present channel of the event's digitizer
  // fragments, refreshing the canvas after fragments whose sequence ID is a
  // multiple of the prescale.
  void analyze(art::Event const& e) override;
  // Keeps "mean" and "sigma" in the job's histogram file.
  void endRun(art::Run const& r) override;

 private:
  // Whether the trigger product says the event is to be used (and logs why not).
  bool useEvent(art::Event const& e);
  // Fills the channels of one digitizer fragment.
  void fillFragment(artdaq::Fragment const& f);

  std::string board_type_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<TH2F> hist_[2];
  bool random_only_;
  int prescale_;
  SkipLog skips_{"MonitorBaseline"};
  RunArchive archive_{"MonitorBaseline"};
};

MonitorBaseline::MonitorBaseline(fhicl::ParameterSet const& ps)
    : board_type_(ps.get<std::string>("board_type", "V1720")),
      random_only_(ps.get<bool>("random_only", false)),
      prescale_(ps.get<int>("prescale", 100)) {
  if (prescale_ < 1)
    throw cet::exception("Configuration")
        << "MonitorBaseline " << ps.get<std::string>("module_label", "") << ": \"prescale\" is "
        << prescale_ << "; it must be at least 1";
}

void MonitorBaseline::beginRun(art::Run const&) {
  hist_[0].reset();
  hist_[1].reset();
  canvas_.reset();
  canvas_ = std::make_unique<TCanvas>("Baseline", "", 1);
  if (auto* window = dynamic_cast<TRootCanvas*>(canvas_->GetCanvasImp())) window->DontCallClose();
  canvas_->Divide(2, 1);
  canvas_->cd(1);
  hist_[0] = std::make_unique<TH2F>("mean", "Mean", 40, 0, 40, 4096, 0, 4096);
  hist_[0]->Draw("COL");
  hist_[0]->SetStats(false);
  display::axisTitles(hist_[0]->GetXaxis(), hist_[0]->GetYaxis(),
                      "global channel (board #times 8 + channel)", "mean [ADC counts]");
  canvas_->cd(2);
  hist_[1] = std::make_unique<TH2F>("sigma", "Sigma", 40, 0, 40, 1024, 0, 3);
  hist_[1]->Draw("COL");
  hist_[1]->SetStats(false);
  display::axisTitles(hist_[1]->GetXaxis(), hist_[1]->GetYaxis(),
                      "global channel (board #times 8 + channel)", "sigma [ADC counts]");
  canvas_->Update();
  skips_.newRun();
}

bool MonitorBaseline::useEvent(art::Event const& e) {
  art::Handle<Fragments> trigger;
  if (!e.getByLabel("daq", "V1495", trigger)) return false;
  if (trigger->size() != 1) {
    mf::LogError("MonitorBaseline") << trigger->size() << " fragment for V1495";
    return false;
  }
  if (!random_only_) return true;
  FragmentUse const use = triggerUse(trigger->front(), false);
  if (!use.usable()) {
    skips_.skipped(trigger->front(), "V1495", use);
    return false;
  }
  return V1495Fragment(trigger->front()).trigger_type() == V1495Fragment::random;
}

void MonitorBaseline::analyze(art::Event const& e) {
  if (!canvas_ || !useEvent(e)) return;
  Fragments const* fragments = digitizerFragments(e, board_type_);
  if (fragments == nullptr) return;
  for (artdaq::Fragment const& f : *fragments) {
    FragmentUse const use = digitizerUse(f, {true, false});
    if (!use.usable()) {
      skips_.skipped(f, board_type_, use);
      continue;
    }
    fillFragment(f);
    if (f.sequenceID() % static_cast<uint64_t>(prescale_) == 0) {
      canvas_->GetPad(1)->Modified();
      canvas_->GetPad(2)->Modified();
      canvas_->Update();
    }
  }
}

void MonitorBaseline::fillFragment(artdaq::Fragment const& f) {
  V172xFragment const overlay(f);
  std::size_t const n = overlay.adc_values_for_channel();
  for (int ch = 0; ch < 8; ++ch) {
    if (!overlay.channel_present(ch)) continue;
    int const lg = overlay.board_id() * 8 + ch;
    // Integer sums are exact for any record a board can hold.
    uint64_t sum = 0, sum2 = 0;
    adc_type const* const end = overlay.chDataBegin(ch) + n;
    for (adc_type const* adc = overlay.chDataBegin(ch); adc != end; ++adc) {
      sum += *adc;
      sum2 += static_cast<uint64_t>(*adc) * *adc;
    }
    double const mean = static_cast<double>(sum) / n;
    // Rounding can take a zero variance a hair below 0.
    double const sigma = std::sqrt(std::max(0.0, static_cast<double>(sum2) / n - mean * mean));
    hist_[0]->Fill(lg, mean);
    hist_[1]->Fill(lg, sigma);
  }
}

void MonitorBaseline::endRun(art::Run const&) {
  for (auto const& h : hist_)
    if (h && !archive_.keep(*h)) return;
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::MonitorBaseline)
