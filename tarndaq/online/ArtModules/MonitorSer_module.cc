// MonitorSer: the single-photoelectron monitor. For every event (or only the
// laser-triggered ones) and every monitored channel it integrates the
// waveform over a window after the trigger, subtracts the baseline of the two
// equally long neighbouring windows, and fills the charge (ADC counts ×
// samples, negative for pulses) into the channel's histogram; in all-channel
// mode it also counts how often each channel was in the trigger. At the end
// of each run it fits every channel's spectrum with the single-photoelectron
// model (SerModel.hh), prints the fitted parameters after "FIT RESULTS: " on
// standard output and, when asked, writes the histograms to a file.
//
// Keys:
//   board_type      (string, "V1720")  digitizer product instance
//   start_us        (float, required)  integration window start after the trigger, µs
//   stop_us         (float, required)  integration window end, µs; not before start_us
//   laser_only      (bool, false)      use only laser-triggered events
//   range           (floats, empty)    histogram lower and upper edge (lower < upper)
//   single_channel  (int, -1)          monitor only this global channel; negative: all 40
//   prescale        (int, 100)         refresh the display when a histogram's entry
//                                      count reaches a multiple of this (at least 1)
//   hists_file      (string, "")       file written at each run end, when not empty
// Settings that cannot be honoured are refused at construction with a
// cet::exception "Configuration". A channel whose baseline windows reach
// outside its samples is skipped (one log line per run); so is a fragment the
// monitor cannot use (a digitizer fragment whose header does not fit its
// payload, without channels or without a whole digitizer record, a trigger
// fragment shorter than its record): one log line per run and kind of fault.
// A channel whose fit is refused or fails gets no line in the fit table but
// one log line naming the channel and the reason.
//
// Every spectrum's pad carries the label "Ch <lg>". At the end of each run the
// job's histogram file (RunArchive.hh) gets every monitored spectrum with its
// fit ("Ser<lg>", the fitted function in its function list), the occupancy,
// and the fit results by channel: one histogram per parameter
// ("ser_fit_lambda", ..., "ser_fit_Pexp", bin lg + 1 holding the value and
// its error) and "ser_fit_chi2ndf"; a channel without a fit result stays 0.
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
#include "tarndaq/online/ArtModules/SerModel.hh"

#include "TCanvas.h"
#include "TF1.h"
#include "TFile.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TLegend.h"
#include "TRootCanvas.h"
#include "TVirtualPad.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;
constexpr int kChannels = 40;

std::string format(char const* fmt, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

// Makes the canvas window ignore close requests, when it has a window.
void keepOpen(TCanvas* c) {
  if (auto* window = dynamic_cast<TRootCanvas*>(c->GetCanvasImp())) window->DontCallClose();
}

// The pad of a channel on its canvas: channels fill the 4 × 5 grid column by column.
int padOf(int channel) {
  int const lg_canvas = channel % 20 + 1;
  return ((lg_canvas - 1) % 5) * 4 + (4 * lg_canvas - 1) / 20 + 1;
}

// The sample sum over [begin, end) of a channel's samples.
double sum(adc_type const* samples, int64_t begin, int64_t end) {
  double s = 0;
  for (int64_t i = begin; i < end; ++i) s += samples[i];
  return s;
}

}  // namespace

class MonitorSer : public art::EDAnalyzer {
 public:
  // Reads the keys above; throws cet::exception "Configuration" for a
  // prescale below 1, a "range" of other than two values or with its lower
  // edge not below its upper one, or a window whose ends are not finite or
  // whose "stop_us" is before its "start_us".
  explicit MonitorSer(fhicl::ParameterSet const& ps);

  // Rebuilds the canvases and histograms, so that the spectra cover one run.
  void beginRun(art::Run const& r) override;
  // Fills the occupancy and the charges of the event (see the file comment).
  void analyze(art::Event const& e) override;
  // Scales the occupancy, fits and prints every monitored channel, writes the file.
  void endRun(art::Run const& r) override;

 private:
  // The integration window of a fragment in sample numbers.
  struct Window {
    int64_t start;
    int64_t stop;
  };

  bool monitored(int channel) const { return single_channel_ < 0 || channel == single_channel_; }
  bool allChannels() const { return single_channel_ < 0; }
  // Makes the channel's pad current (all-channel mode only).
  void selectPad(int channel) const;
  // Makes the canvases of the mode, and the occupancy in all-channel mode.
  void makeCanvases();
  // Makes and draws the channel's spectrum; the canvases must exist.
  void makeHistogram(int channel);
  // The window of a board with this configuration record; may lie anywhere.
  Window window(V172xFragment::metadata const& md) const;
  // Fills the charges of one usable fragment's monitored channels (see
  // digitizerUse); true when a histogram's entry count reached a multiple of
  // the prescale.
  bool fillCharges(artdaq::Fragment const& frag);
  // Whether [start - L, stop + L) lies inside n samples; logs once per run when not.
  bool windowFits(Window const& w, std::size_t n, int board, int ch);
  // Marks the spectra (and the occupancy) changed and updates the canvases.
  void refresh();
  // Prints the fit table, fitting every monitored spectrum, and writes each
  // spectrum into file first when it is not null. A channel without a fit
  // result (refused or failed) gets a log line instead of a table line.
  void printFits(TFile* file);
  // Keeps the spectra, the occupancy and the fit results in the job's
  // histogram file; results[i] is null for a channel without a fit.
  void archiveRun();
  // Draws channel i's label on its pad (the current pad).
  void drawLabel(int channel);

  std::string board_type_;
  float start_us_;
  float stop_us_;
  bool laser_only_;
  std::vector<float> range_;
  int single_channel_;
  int prescale_;
  std::string hists_file_;
  std::array<std::unique_ptr<TCanvas>, 3> canvas_;
  std::array<std::unique_ptr<TH1I>, kChannels> hists_;
  std::unique_ptr<TH1F> occupancy_;
  std::unique_ptr<TF1> fitfun_;
  std::array<std::unique_ptr<TLegend>, kChannels> labels_;
  // The fit results of the last run end by channel: chi2/ndf, then the
  // parameters and their errors; empty for a channel without a fit.
  std::array<std::vector<double>, kChannels> results_;
  RunArchive archive_{"MonitorSer"};
  bool window_reported_ = false;  // this run's window problem was logged
  SkipLog skips_{"MonitorSer"};
};

MonitorSer::MonitorSer(fhicl::ParameterSet const& ps)
    : board_type_(ps.get<std::string>("board_type", "V1720")),
      start_us_(ps.get<float>("start_us")),
      stop_us_(ps.get<float>("stop_us")),
      laser_only_(ps.get<bool>("laser_only", false)),
      range_(ps.get<std::vector<float>>("range", {})),
      single_channel_(ps.get<int>("single_channel", -1)),
      prescale_(ps.get<int>("prescale", 100)),
      hists_file_(ps.get<std::string>("hists_file", "")) {
  if (prescale_ < 1)
    throw cet::exception("Configuration") << "MonitorSer: \"prescale\" is " << prescale_
                                          << "; the display refresh period must be at least 1";
  if (range_.size() == 1)
    throw cet::exception("Configuration") << "MonitorSer: \"range\" holds one value (" << range_[0]
                                          << "); give the lower and the upper edge";
  if (!range_.empty() && !(range_[0] < range_[1]))
    throw cet::exception("Configuration") << "MonitorSer: \"range\" lower edge " << range_[0]
                                          << " is not below the upper edge " << range_[1];
  if (!std::isfinite(start_us_) || !std::isfinite(stop_us_) || !(start_us_ <= stop_us_))
    throw cet::exception("Configuration")
        << "MonitorSer: the integration window from \"start_us\" " << start_us_
        << " to \"stop_us\" " << stop_us_ << " is not a finite window with its end after its start";
}

void MonitorSer::selectPad(int channel) const {
  canvas_[channel / 20]->cd(padOf(channel));
}

void MonitorSer::makeCanvases() {
  if (!allChannels()) {
    canvas_[0] = std::make_unique<TCanvas>("ch0", "", 1);
    keepOpen(canvas_[0].get());
    canvas_[0]->Update();
    return;
  }
  for (int i = 0; i < 2; ++i) {
    canvas_[i] = std::make_unique<TCanvas>(format("ch%d", i).c_str(), "", 1);
    keepOpen(canvas_[i].get());
    canvas_[i]->Divide(4, 5);
    canvas_[i]->Update();
  }
  for (int i = 0; i < 2; ++i)
    for (int pad = 1; pad <= 20; ++pad) canvas_[i]->GetPad(pad)->SetGridx();
  canvas_[2] = std::make_unique<TCanvas>("laser occupancy", "", 1);
  keepOpen(canvas_[2].get());
  canvas_[2]->Update();
  canvas_[2]->cd();
  occupancy_ = std::make_unique<TH1F>("occupancy", "Channel Occupancy in Laser", 42, -0.5, 41.5);
  occupancy_->Draw("");
  display::axisTitles(occupancy_->GetXaxis(), occupancy_->GetYaxis(),
                      "global channel (bin 41: events)",
                      "events in the trigger (share of events at run end)");
}

void MonitorSer::drawLabel(int channel) {
  if (!labels_[channel]) labels_[channel] = display::channelLabel(channel);
  labels_[channel]->Draw();
}

void MonitorSer::makeHistogram(int channel) {
  if (allChannels()) {
    selectPad(channel);
    gPad->SetLogy();
  } else {
    canvas_[0]->cd();
  }
  std::string const name = format("Ser%d", channel);
  auto& h = hists_[channel];
  if (range_.empty()) {
    h = std::make_unique<TH1I>(name.c_str(), "Ser", 200, -50, 50);
    h->SetBit(TH1::kCanRebin);
  } else {
    h = std::make_unique<TH1I>(name.c_str(), "Ser", 200, range_[0], range_[1]);
  }
  h->SetTitle(format("Title %d", channel).c_str());
  h->SetFillColor(3);
  display::axisTitles(h->GetXaxis(), h->GetYaxis(), "charge [ADC counts #times samples]", "events",
                      allChannels());
  h->Draw("");
  drawLabel(channel);
}

void MonitorSer::beginRun(art::Run const&) {
  for (auto& c : canvas_) c.reset();
  for (auto& h : hists_) h.reset();
  occupancy_.reset();
  window_reported_ = false;
  skips_.newRun();
  makeCanvases();
  for (int i = 0; i < kChannels; ++i)
    if (monitored(i)) makeHistogram(i);
}

void MonitorSer::analyze(art::Event const& e) {
  art::Handle<Fragments> trigger;
  if (!e.getByLabel("daq", "V1495", trigger)) return;
  if (trigger->size() != 1) {
    mf::LogError("MonitorSer") << trigger->size() << " fragment for V1495";
    return;
  }
  artdaq::Fragment const& tf = trigger->front();
  FragmentUse const use = triggerUse(tf, false);
  if (!use.usable()) {
    skips_.skipped(tf, "V1495", use);
    return;
  }
  V1495Fragment const v1495(tf);
  if (laser_only_ && v1495.trigger_type() != V1495Fragment::laser) return;
  if (allChannels()) {
    for (int i = 0; i < kChannels; ++i)
      if (v1495.channel_in_trigger(i)) occupancy_->Fill(i);
    occupancy_->Fill(41);
  }

  Fragments const* digitizers = digitizerFragments(e, board_type_);
  if (digitizers == nullptr) return;
  bool update = false;
  for (auto const& frag : *digitizers) {
    FragmentUse const use = digitizerUse(frag, {true, true});
    if (!use.usable())
      skips_.skipped(frag, board_type_, use);
    else if (fillCharges(frag))
      update = true;
  }
  if (update) refresh();
}

MonitorSer::Window MonitorSer::window(V172xFragment::metadata const& md) const {
  uint32_t const pre_samples = ((100u - md.post_trigger) * md.record_length) / 100u;
  // Samples after the trigger, truncated toward zero; kept far from the
  // integer limits so that a huge setting fails the window check instead.
  auto const offset = [&](float us) {
    float const samples = md.sample_rate_MHz * us;
    return static_cast<int64_t>(std::fmax(-1e12f, std::fmin(samples, 1e12f)));
  };
  return {pre_samples + offset(start_us_), pre_samples + offset(stop_us_)};
}

bool MonitorSer::windowFits(Window const& w, std::size_t n, int board, int ch) {
  int64_t const len = w.stop - w.start;
  if (len >= 0 && w.start - len >= 0 && w.stop + len <= static_cast<int64_t>(n)) return true;
  if (!window_reported_) {
    mf::LogError("MonitorSer") << "integration window [" << w.start << ", " << w.stop
                               << ") with its baseline windows [" << w.start - len << ", "
                               << w.stop + len << ") reaches outside the " << n
                               << " samples of board " << board << " channel " << ch
                               << "; such channels are skipped for the rest of the run";
    window_reported_ = true;
  }
  return false;
}

bool MonitorSer::fillCharges(artdaq::Fragment const& frag) {
  V172xFragment const board(frag);
  Window const w = window(*frag.metadata<V172xFragment::metadata>());
  int64_t const len = w.stop - w.start;
  bool update = false;
  for (int ch = 0; ch < 8; ++ch) {
    int const lg = board.board_id() * 8 + ch;
    if (!board.channel_present(ch) || lg >= kChannels || !monitored(lg)) continue;
    if (!windowFits(w, board.adc_values_for_channel(), board.board_id(), ch)) continue;
    adc_type const* samples = board.chDataBegin(ch);
    double const b1 = sum(samples, w.start - len, w.start);
    double const b2 = sum(samples, w.stop, w.stop + len);
    double const s = sum(samples, w.start, w.stop);
    auto& h = hists_[lg];
    h->Fill(s - (b1 + b2) / 2);
    if (!update) update = static_cast<int64_t>(h->GetEntries()) % prescale_ == 0;
  }
  return update;
}

void MonitorSer::refresh() {
  if (!allChannels()) {
    canvas_[0]->Modified();
    canvas_[0]->Update();
    return;
  }
  for (int i = 0; i < kChannels; ++i) canvas_[i / 20]->GetPad(padOf(i))->Modified();
  canvas_[2]->Modified();
  for (auto& c : canvas_) c->Update();
}

void MonitorSer::endRun(art::Run const&) {
  fitfun_ = std::make_unique<TF1>("fitfun", &SerModel::f_, -1000, 50, SerModel::npar);
  fitfun_->SetParNames("lambda", "N", "sb", "mspe", "sspe", "tau", "Pexp");
  if (allChannels()) {
    // Each channel's bin becomes the fraction of events with the channel in
    // the trigger; a run without events keeps its zeros.
    double const events = occupancy_->GetBinContent(42);
    if (events > 0) occupancy_->Scale(1 / events, "");
    occupancy_->SetBinContent(42, 0);
    canvas_[2]->Modified();
    canvas_[2]->Update();
  }
  std::unique_ptr<TFile> file;
  if (!hists_file_.empty()) {
    file = std::make_unique<TFile>(hists_file_.c_str(), "recreate", "", 1);
    if (file->IsZombie()) {
      mf::LogError("MonitorSer") << "cannot write the histogram file \"" << hists_file_ << "\"";
      file.reset();
    } else if (allChannels()) {
      occupancy_->Write();
    }
  }
  printFits(file.get());
  if (file) file->Close();
  archiveRun();
}

void MonitorSer::archiveRun() {
  for (int i = 0; i < kChannels; ++i)
    if (hists_[i] && !archive_.keep(*hists_[i])) return;
  if (allChannels()) archive_.keep(*occupancy_);
  static char const* const kNames[SerModel::npar] = {"lambda", "N",   "sb",  "mspe",
                                                     "sspe",   "tau", "Pexp"};
  TH1F chi2("ser_fit_chi2ndf", "SER fit: #chi^{2}/NDF by channel", kChannels, -0.5,
            kChannels - 0.5);
  display::axisTitles(chi2.GetXaxis(), chi2.GetYaxis(), "global channel", "#chi^{2}/NDF");
  for (int i = 0; i < kChannels; ++i)
    if (!results_[i].empty()) chi2.SetBinContent(i + 1, results_[i][0]);
  archive_.keep(chi2);
  for (int p = 0; p < SerModel::npar; ++p) {
    std::string const name = std::string("ser_fit_") + kNames[p];
    std::string const title = std::string("SER fit: ") + kNames[p] + " by channel";
    TH1F h(name.c_str(), title.c_str(), kChannels, -0.5, kChannels - 0.5);
    display::axisTitles(h.GetXaxis(), h.GetYaxis(), "global channel", kNames[p]);
    for (int i = 0; i < kChannels; ++i) {
      if (results_[i].empty()) continue;
      h.SetBinContent(i + 1, results_[i][1 + p]);
      h.SetBinError(i + 1, results_[i][1 + SerModel::npar + p]);
    }
    archive_.keep(h);
  }
}

void MonitorSer::printFits(TFile* file) {
  std::cout << "FIT RESULTS: " << std::endl;
  std::cout << "ch chi2 lambda N sb mspe sspe tau Pexp" << std::endl;
  for (int i = 0; i < kChannels; ++i) {
    if (!monitored(i)) continue;
    // The fit draws on the current pad: make it this channel's, whatever
    // canvas other modules made since.
    if (allChannels())
      selectPad(i);
    else
      canvas_[0]->cd();
    if (file) hists_[i]->Write();
    SerModel::Outcome const fit = SerModel::fitter(hists_[i].get(), fitfun_.get());
    // The fit redraws the spectrum on its pad, which drops the label.
    drawLabel(i);
    results_[i].clear();
    if (fit.kind != SerModel::Outcome::not_fitted) {
      results_[i].push_back(fit.chi2ndf);
      for (int p = 0; p < SerModel::npar; ++p) results_[i].push_back(fitfun_->GetParameter(p));
      for (int p = 0; p < SerModel::npar; ++p) results_[i].push_back(fitfun_->GetParError(p));
    }
    if (fit.kind == SerModel::Outcome::not_fitted) {
      mf::LogError("MonitorSer") << "channel " << i << " has no fit result: " << fit.reason;
    } else {
      std::cout << i << ' ' << fit.chi2ndf << ' ';
      for (int p = 0; p < SerModel::npar; ++p) std::cout << fitfun_->GetParameter(p) << ' ';
      std::cout << std::endl;
    }
    canvas_[allChannels() ? i / 20 : 0]->Update();
  }
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::MonitorSer)
