// PowerSpectrum: the noise power spectrum of one digitizer channel. For every
// accepted event it takes the channel's waveform, removes its mean, converts
// it to volts, pads it with zeros to a length FFTW handles well
// (next_fftw_size), transforms it real-to-halfcomplex and adds the one-sided
// power spectral density (mW/Hz into 50 ohm) to a running average, which the
// canvas "ps<lg>" shows in dBm/Hz against frequency in MHz on a logarithmic
// frequency axis. The transform is set up once per run from the first usable
// fragment's record length and sampling rate.
//
// Keys:
//   board_type  (string, "V1720")  digitizer product instance
//   lg          (int, required)    global channel (board × 8 + channel) to analyse
//   prescale    (int, 5)           events are used only when their sequence ID is a
//                                  multiple of this, and the display is refreshed
//                                  every this many averaged spectra (at least 1)
// A prescale below 1 is refused at construction with a cet::exception
// "Configuration". Fragments the monitor cannot use (a header that does not
// fit the payload, no channels, no whole digitizer record, a record length or
// sampling rate that cannot describe the samples) are skipped, with one log
// line per run and kind of fault. At the end of each run the average, in
// dBm/Hz, is kept in the job's histogram file as the graph "ps<lg>"
// (RunArchive.hh).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Principal/Run.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/online/ArtModules/DigitizerProducts.hh"
#include "tarndaq/online/ArtModules/DisplayStyle.hh"
#include "tarndaq/online/ArtModules/FftwSize.hh"
#include "tarndaq/online/ArtModules/FragmentUse.hh"
#include "tarndaq/online/ArtModules/RunArchive.hh"

#include "TAxis.h"
#include "TCanvas.h"
#include "TGraph.h"
#include "TRootCanvas.h"

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

// Volts per ADC count.
constexpr double kVoltsPerCount = 0.000488;
// The 50 ohm load, expressed so that the density comes out in mW/Hz.
constexpr double kLoad = 0.05;

// FFTW plans alive in the process. fftw_cleanup makes every existing plan
// undefined, so it is only called when no monitor holds one (a job may run one
// PowerSpectrum per channel).
int live_plans = 0;

}  // namespace

class PowerSpectrum : public art::EDAnalyzer {
 public:
  // Reads the keys above; throws cet::exception "Configuration" for a
  // prescale below 1.
  explicit PowerSpectrum(fhicl::ParameterSet const& ps);
  // Releases the transform's arrays and plan.
  ~PowerSpectrum() override;
  PowerSpectrum(PowerSpectrum const&) = delete;
  PowerSpectrum& operator=(PowerSpectrum const&) = delete;

  // Drops the graph and the canvas of the last run and makes the canvas
  // "ps<lg>" anew (logarithmic x axis); the next usable fragment sets the
  // transform up again.
  void beginRun(art::Run const& r) override;
  // Adds the spectrum of the analysed channel of each usable fragment to the
  // average, refreshing the display every prescale spectra.
  void analyze(art::Event const& e) override;
  // Shows the whole average and keeps it in the job's histogram file.
  void endRun(art::Run const& r) override;

 private:
  // Sets the transform, the frequency axis, the graph and the average up from
  // a fragment's metadata; false (with a log line) when the metadata cannot
  // describe the fragment's samples.
  bool setUp(V172xFragment const& board, V172xFragment::metadata const& md,
             artdaq::Fragment const& frag);
  // Destroys the plan and frees the arrays, when there are any.
  void releaseTransform();
  // Transforms one channel record of dw samples and adds its density to the average.
  void addSpectrum(adc_type const* samples, std::size_t dw);
  // Shows the average in dBm/Hz.
  void refresh();

  std::string board_type_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<TGraph> graph_;
  int lg_;
  int prescale_;
  std::size_t fft_n_ = 0;
  double fft_fs_ = 0;
  double* fft_in_ = nullptr;
  double* fft_out_ = nullptr;
  fftw_plan fft_plan_ = nullptr;
  std::vector<double> frequencies_;
  std::vector<double> power_spectrum_;
  std::size_t power_spectrum_entries_ = 0;
  bool metadata_reported_ = false;  // a metadata refusal was logged in this run
  SkipLog skips_{"PowerSpectrum"};
  RunArchive archive_{"PowerSpectrum"};
};

PowerSpectrum::PowerSpectrum(fhicl::ParameterSet const& ps)
    : art::EDAnalyzer(ps),
      board_type_(ps.get<std::string>("board_type", "V1720")),
      lg_(ps.get<int>("lg")),
      prescale_(ps.get<int>("prescale", 5)) {
  if (prescale_ < 1)
    throw cet::exception("Configuration") << "PowerSpectrum: \"prescale\" is " << prescale_
                                          << "; the event prescale must be at least 1";
}

PowerSpectrum::~PowerSpectrum() {
  graph_.reset();
  canvas_.reset();
  releaseTransform();
}

void PowerSpectrum::releaseTransform() {
  if (fft_plan_ != nullptr) {
    fftw_destroy_plan(fft_plan_);
    fft_plan_ = nullptr;
    --live_plans;
  }
  fftw_free(fft_in_);
  fftw_free(fft_out_);
  fft_in_ = fft_out_ = nullptr;
  fft_n_ = 0;
}

void PowerSpectrum::beginRun(art::Run const&) {
  graph_.reset();
  canvas_.reset();
  frequencies_.clear();
  metadata_reported_ = false;
  skips_.newRun();
  char name[32];
  std::snprintf(name, sizeof name, "ps%d", lg_);
  canvas_ = std::make_unique<TCanvas>(name, "", 1);
  canvas_->SetLogx();
  if (auto* window = dynamic_cast<TRootCanvas*>(canvas_->GetCanvasImp())) window->DontCallClose();
}

bool PowerSpectrum::setUp(V172xFragment const& board, V172xFragment::metadata const& md,
                          artdaq::Fragment const& frag) {
  // The record length sizes the transform's arrays; a length beyond all the
  // samples the fragment holds cannot be this board's window, and a spectrum
  // needs at least two samples (and a rate) for a frequency axis.
  if (md.record_length < 2 || md.record_length > board.total_adc_values() ||
      md.record_length > uint32_t(std::numeric_limits<int32_t>::max()) || md.sample_rate_MHz < 1) {
    if (!metadata_reported_)
      mf::LogError("PowerSpectrum")
          << "digitizer fragment " << frag.fragmentID() << " skipped: record_length "
          << md.record_length << " and sample_rate_MHz " << md.sample_rate_MHz
          << " do not describe its " << board.total_adc_values()
          << " samples; such fragments are skipped for the rest of the run";
    metadata_reported_ = true;
    return false;
  }
  releaseTransform();
  if (live_plans == 0) fftw_cleanup();
  std::size_t const n = next_fftw_size(static_cast<int32_t>(md.record_length));
  double const fs = md.sample_rate_MHz * 1000000.0;
  fft_in_ = static_cast<double*>(fftw_malloc(n * sizeof(double)));
  fft_out_ = static_cast<double*>(fftw_malloc(n * sizeof(double)));
  if (fft_in_ != nullptr && fft_out_ != nullptr)
    fft_plan_ = fftw_plan_r2r_1d(static_cast<int>(n), fft_in_, fft_out_, FFTW_R2HC, FFTW_ESTIMATE);
  if (fft_plan_ == nullptr) {
    releaseTransform();
    throw cet::exception("PowerSpectrum")
        << "cannot set up a transform of " << n << " points for record length " << md.record_length
        << " of digitizer fragment " << frag.fragmentID();
  }
  ++live_plans;
  fft_n_ = n;
  fft_fs_ = fs;
  std::cerr << "DW = " << md.record_length << " N = " << fft_n_ << " FS = " << fft_fs_ << std::endl;

  std::size_t const bins = fft_n_ / 2 + 1;
  power_spectrum_.assign(bins, 0.0);
  frequencies_.resize(bins);
  double const fs_step = (fft_fs_ / 2 / 1000000) / (fft_n_ / 2);
  for (std::size_t i = 0; i < bins; ++i) frequencies_[i] = i * fs_step;
  graph_ = std::make_unique<TGraph>(static_cast<int>(bins));
  for (std::size_t i = 0; i < bins; ++i) graph_->GetX()[i] = frequencies_[i];
  graph_->GetYaxis()->SetRangeUser(-140, -110);
  display::axisTitles(graph_->GetXaxis(), graph_->GetYaxis(), "frequency [MHz]",
                      "noise power density [dBm/Hz]");
  power_spectrum_entries_ = 0;
  return true;
}

void PowerSpectrum::analyze(art::Event const& e) {
  Fragments const* digitizers = digitizerFragments(e, board_type_);
  if (digitizers == nullptr) return;
  for (auto const& frag : *digitizers) {
    // Every fragment carries the event's sequence ID: one that is not a
    // multiple of the prescale drops the whole event.
    if (frag.sequenceID() % static_cast<uint64_t>(prescale_) != 0) return;
    FragmentUse const use = digitizerUse(frag, {true, true});
    if (!use.usable()) {
      skips_.skipped(frag, board_type_, use);
      continue;
    }
    V172xFragment const board(frag);
    if (frequencies_.empty() && !setUp(board, *frag.metadata<V172xFragment::metadata>(), frag))
      continue;
    for (int ch = 0; ch < 8; ++ch) {
      if (board.board_id() * 8 + ch != lg_ || !board.channel_present(ch)) continue;
      std::size_t const dw = board.adc_values_for_channel();
      if (dw > fft_n_ || dw == 0) continue;
      addSpectrum(board.chDataBegin(ch), dw);
    }
  }
}

void PowerSpectrum::addSpectrum(adc_type const* samples, std::size_t dw) {
  double sum = 0;
  for (std::size_t i = 0; i < dw; ++i) sum += samples[i];
  double const mean = sum / dw;
  for (std::size_t i = 0; i < dw; ++i) fft_in_[i] = (samples[i] - mean) * kVoltsPerCount;
  for (std::size_t i = dw; i < fft_n_; ++i) fft_in_[i] = 0;
  fftw_execute(fft_plan_);

  double const mwHz_scale = 1 / ((dw * fft_fs_ / 2) * kLoad);
  std::size_t const bins = fft_n_ / 2 + 1;
  // The average spans at most a tenth of the spectrum length (plus one) in
  // spectra, then starts over with the next one.
  if (power_spectrum_entries_ > bins / 10) power_spectrum_entries_ = 0;
  double const n = static_cast<double>(power_spectrum_entries_);
  double const* out = fft_out_;
  auto const add = [&](std::size_t k, double p) {
    power_spectrum_[k] = (power_spectrum_[k] * n + p * mwHz_scale) / (n + 1);
  };
  add(0, out[0] * out[0]);
  for (std::size_t k = 1; k < (fft_n_ + 1) / 2; ++k)
    add(k, out[k] * out[k] + out[fft_n_ - k] * out[fft_n_ - k]);
  if (fft_n_ % 2 == 0) add(fft_n_ / 2, out[fft_n_ / 2] * out[fft_n_ / 2]);

  if (power_spectrum_entries_ % static_cast<std::size_t>(prescale_) == 0) refresh();
  ++power_spectrum_entries_;
}

void PowerSpectrum::refresh() {
  double* y = graph_->GetY();
  for (std::size_t i = 0; i < power_spectrum_.size(); ++i)
    y[i] = 10 * std::log10(power_spectrum_[i]);
  canvas_->cd();
  graph_->Draw("AL");
  canvas_->Modified();
  canvas_->Update();
}

void PowerSpectrum::endRun(art::Run const&) {
  if (!graph_ || power_spectrum_entries_ == 0) return;
  refresh();
  archive_.keep(*graph_, canvas_->GetName());
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::PowerSpectrum)
