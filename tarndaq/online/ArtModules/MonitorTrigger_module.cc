// MonitorTrigger: trigger rates and TPC channel occupancy from the trigger
// module's (V1495) fragment, on the canvas "TriggerRate": pad 1 overlays one
// rate histogram per trigger type (Hz against seconds since the first trigger
// of the run), pad 2 counts how often each global channel 0-39 took part in a
// TPC trigger. When a trigger reaches the last bin of the rate histograms,
// all of them are rebuilt with twice the bins over twice the time, keeping the
// 30 s bin width and the contents.
//
// The module takes no keys. Product read: ("daq", "V1495"); events without it
// are ignored. A fragment the monitor cannot use (shorter than the trigger
// record, without a whole readout-time record) is skipped, with one error line
// per run and kind of fault. A
// trigger before the run's first one, or so late that the rate axis would
// grow beyond kMaxBins bins, is ignored with one error line per run.
//
// A legend on pad 1 names the trigger type of each line. At the end of each
// run the rate histograms are kept in the job's histogram file as
// "TriggerRate_<type>" (tpc, pulser, random, laser, external) with
// "Channels" (RunArchive.hh).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Principal/Run.h"
#include "artdaq-core/Data/Fragment.hh"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/V1495Fragment.hh"
#include "tarndaq/online/ArtModules/DisplayStyle.hh"
#include "tarndaq/online/ArtModules/FragmentUse.hh"
#include "tarndaq/online/ArtModules/RunArchive.hh"

#include "TCanvas.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TLegend.h"
#include "TRootCanvas.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;
using TriggerType = V1495Fragment::trigger_types;

// The rate histograms: trigger type, line colour and name, in drawing order.
struct RateStyle {
  TriggerType type;
  short colour;
  char const* name;
};
constexpr RateStyle kRateStyles[] = {{V1495Fragment::tpc, 1, "tpc"},
                                     {V1495Fragment::pulser, 2, "pulser"},
                                     {V1495Fragment::random, 3, "random"},
                                     {V1495Fragment::laser, 4, "laser"},
                                     {V1495Fragment::external, 5, "external"}};

// The most bins a rate histogram may grow to (about 455 days at 30 s a bin).
constexpr int kMaxBins = 20 << 16;

// A rate histogram of nbins bins over [0, upper) seconds.
std::unique_ptr<TH1F> rateHistogram(int nbins, double upper) {
  auto h = std::make_unique<TH1F>("TriggerRate", "Trigger Rate [Hz] ", nbins, 0, upper);
  display::axisTitles(h->GetXaxis(), h->GetYaxis(), "time since the run's first trigger [s]",
                      "rate [Hz]");
  return h;
}

}  // namespace

class MonitorTrigger : public art::EDAnalyzer {
 public:
  explicit MonitorTrigger(fhicl::ParameterSet const&) {}

  // Makes the canvas, the five empty rate histograms and "Channels"; the time
  // origin is set by the run's first trigger.
  void beginRun(art::Run const& r) override;
  // Counts the event's trigger in its type's rate histogram (and its channels
  // for TPC triggers); refreshes the display for sequence IDs that are
  // multiples of 50.
  void analyze(art::Event const& e) override;
  // Keeps the rate histograms and "Channels" in the job's histogram file.
  void endRun(art::Run const& r) override;

 private:
  // Draws the legend of the trigger types on pad 1 (the current pad).
  void drawLegend();
  // The single, whole trigger fragment of the event with its metadata, or
  // null (with an error line where the product is malformed).
  artdaq::Fragment const* triggerFragment(art::Event const& e);
  // Whether a trigger dt seconds after the origin can be counted (logs once
  // per run when it cannot).
  bool countable(double dt);
  // Doubles the bins and the time span of every rate histogram.
  void extend();
  // Sets the rate axes to 0 .. 1.2 × the largest rate and updates the canvas.
  void refresh();

  std::unique_ptr<TCanvas> canvas_;
  std::map<TriggerType, std::unique_ptr<TH1F>> hists_;
  std::unique_ptr<TH1I> hist_ch_;
  std::unique_ptr<TLegend> legend_;
  RunArchive archive_{"MonitorTrigger"};
  time_t start_time_ = 0;
  std::map<TriggerType, int> current_counts_;  // kept empty
  bool time_reported_ = false;                 // the unusable-time line was written this run
  SkipLog skips_{"MonitorTrigger"};
};

void MonitorTrigger::beginRun(art::Run const&) {
  hists_.clear();
  hist_ch_.reset();
  legend_.reset();
  canvas_.reset();
  canvas_ = std::make_unique<TCanvas>("TriggerRate", "", 1);
  if (auto* window = dynamic_cast<TRootCanvas*>(canvas_->GetCanvasImp())) window->DontCallClose();
  canvas_->Divide(1, 2);
  canvas_->cd(1);
  for (RateStyle const& style : kRateStyles) {
    auto h = rateHistogram(20, 600);
    h->SetLineColor(style.colour);
    h->Draw(style.type == V1495Fragment::tpc ? "" : "SAME");
    h->SetBit(TH1::kCanRebin);
    hists_[style.type] = std::move(h);
  }
  drawLegend();
  canvas_->cd(2);
  hist_ch_ = std::make_unique<TH1I>("Channels", "Channel Occupancy in Trigger", 40, -0.5, 39.5);
  hist_ch_->GetXaxis()->SetNdivisions(39);
  hist_ch_->SetStats(false);
  display::axisTitles(hist_ch_->GetXaxis(), hist_ch_->GetYaxis(), "global channel", "TPC triggers");
  hist_ch_->Draw("");
  canvas_->Update();
  start_time_ = 0;
  time_reported_ = false;
  skips_.newRun();
}

artdaq::Fragment const* MonitorTrigger::triggerFragment(art::Event const& e) {
  art::Handle<Fragments> trigger;
  if (!e.getByLabel("daq", "V1495", trigger)) return nullptr;
  if (trigger->size() != 1) {
    mf::LogError("MonitorTrigger") << trigger->size() << " fragment for V1495";
    return nullptr;
  }
  artdaq::Fragment const& f = trigger->front();
  FragmentUse const use = triggerUse(f, true);
  if (!use.usable()) {
    skips_.skipped(f, "V1495", use);
    return nullptr;
  }
  return &f;
}

void MonitorTrigger::analyze(art::Event const& e) {
  if (!canvas_) return;
  artdaq::Fragment const* f = triggerFragment(e);
  if (f == nullptr) return;
  time_t const t = static_cast<time_t>(f->metadata<V1495Fragment::metadata>()->trigger_time.tv_sec);
  if (start_time_ == 0) {
    start_time_ = t;
    return;
  }
  V1495Fragment const trigger(*f);
  TriggerType const tt = trigger.trigger_type();
  auto it = hists_.find(tt);
  if (it == hists_.end()) return;
  double const dt = difftime(t, start_time_);
  if (!countable(dt)) return;
  // Doubling until the trigger lies before the last bin keeps every histogram
  // on the same 30 s bins even after a long gap between triggers.
  while (dt >= it->second->GetXaxis()->GetBinLowEdge(it->second->GetNbinsX())) extend();
  it->second->Fill(dt, 1.0 / it->second->GetBinWidth(1));
  if (tt == V1495Fragment::tpc)
    for (int ch = 0; ch < 40; ++ch)
      if (trigger.channel_in_trigger(ch)) hist_ch_->Fill(ch);
  if (f->sequenceID() % 50 == 0) refresh();
}

bool MonitorTrigger::countable(double dt) {
  TH1F const& any = *hists_.begin()->second;
  double const limit = any.GetBinWidth(1) * (kMaxBins - 1);
  if (dt >= 0 && dt < limit) return true;
  if (!time_reported_)
    mf::LogError("MonitorTrigger")
        << "a trigger " << dt << " s after the run's first one cannot be shown (the rate "
        << "axis covers 0 to " << limit << " s); such triggers are ignored for the rest "
        << "of the run";
  time_reported_ = true;
  return false;
}

void MonitorTrigger::extend() {
  canvas_->cd(1);
  bool first = true;
  for (auto& [type, old] : hists_) {
    int const nbins = old->GetNbinsX();
    auto h = rateHistogram(2 * nbins, 2 * old->GetXaxis()->GetXmax());
    for (int bin = 1; bin <= nbins; ++bin) h->Fill(old->GetBinCenter(bin), old->GetBinContent(bin));
    h->SetLineColor(old->GetLineColor());
    h->Draw(first ? "" : "SAME");
    first = false;
    old = std::move(h);
  }
  drawLegend();
}

void MonitorTrigger::drawLegend() {
  if (!legend_) {
    legend_ = std::make_unique<TLegend>(0.80, 0.42, 0.985, 0.76, "trigger type");
    for (RateStyle const& style : kRateStyles)
      legend_->AddEntry(hists_[style.type].get(), style.name, "l");
  }
  legend_->Draw();
}

void MonitorTrigger::endRun(art::Run const&) {
  for (RateStyle const& style : kRateStyles) {
    auto it = hists_.find(style.type);
    if (it != hists_.end() && !archive_.keep(*it->second, std::string("TriggerRate_") + style.name))
      return;
  }
  if (hist_ch_) archive_.keep(*hist_ch_);
}

void MonitorTrigger::refresh() {
  double largest = 0;
  for (auto const& [type, h] : hists_)
    largest = std::max(largest, h->GetBinContent(h->GetMaximumBin()));
  for (auto const& [type, h] : hists_) h->GetYaxis()->SetRangeUser(0, 1.2 * largest);
  canvas_->GetPad(1)->Modified();
  canvas_->GetPad(2)->Modified();
  canvas_->Update();
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::MonitorTrigger)
