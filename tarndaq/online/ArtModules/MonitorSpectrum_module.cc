// MonitorSpectrum: the spectrum of the total charge the detector saw in each
// event. For every normal channel (global channels 0-39 except 38 and 39) it
// sums the samples of a window after the trigger and subtracts the sum over an
// equally long window just before it; pulses go negative, so the charge is
// counted positive. The total over all boards is filled once per event into
// "simple_spectrum" on the canvas "Spectrum".
//
// Keys:
//   board_type  (string, "V1720")  digitizer product instance
//   prescale    (int, 50)          the canvas is refreshed after every entry
//                                  except each prescale-th (at least 1)
//   start_us    (float, required)  start of the window after the trigger, in µs
//   stop_us     (float, required)  end of the window after the trigger, in µs
//   range       (floats, [])       lower edge, upper edge and optionally the bin
//                                  count; [] means (-100, 5000, 500), two values
//                                  get 500 bins
// Products read: ("daq", board_type), or, when absent, ("unhuff" + board_type,
// board_type); events without them are ignored. A fragment the monitor cannot
// use (a header that does not fit the payload, no channels, no whole digitizer
// record) adds nothing to its event's total and is skipped, with one error
// line per run and kind of fault. A channel whose windows reach outside its
// record is skipped, with one error line per run. At the end of each run the
// spectrum is kept in the job's histogram file (RunArchive.hh).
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
#include "tarndaq/online/ArtModules/FragmentUse.hh"
#include "tarndaq/online/ArtModules/RunArchive.hh"

#include "TCanvas.h"
#include "TH1F.h"
#include "TRootCanvas.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

// The largest bin count accepted for the spectrum.
constexpr float kMaxBins = 10000000;

// Sample offset of t µs at the given rate: the single-precision product,
// truncated toward zero. Values no record can reach are clamped, so that the
// window check below refuses them instead of overflowing.
int64_t samplesAfter(uint16_t rate_MHz, float t_us) {
  float const samples = static_cast<float>(rate_MHz) * t_us;
  if (!(std::fabs(samples) < 1e12f)) return samples < 0 ? -(int64_t{1} << 40) : (int64_t{1} << 40);
  return static_cast<int64_t>(samples);
}

}  // namespace

class MonitorSpectrum : public art::EDAnalyzer {
 public:
  // Reads the keys. Refused (cet::exception "Configuration"): a prescale below
  // 1, a "range" of one value or of more than three, edges that are not finite
  // or not increasing, a bin count outside 1 to 10000000.
  explicit MonitorSpectrum(fhicl::ParameterSet const& ps);

  // Makes the canvas "Spectrum", the empty spectrum and the normal-channel flags.
  void beginRun(art::Run const& r) override;
  // Fills the event's total charge and refreshes the canvas by the rule above.
  void analyze(art::Event const& e) override;
  // Keeps the spectrum in the job's histogram file.
  void endRun(art::Run const& r) override;

 private:
  // Takes the signal minus the baseline of each normal channel of one usable
  // fragment (see digitizerUse) off total.
  void addCharge(artdaq::Fragment const& f, float& total);
  // Checks the configuration; the module label names the module in messages.
  void checkConfiguration(std::string const& label) const;

  std::string board_type_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<TH1F> spectrum_;
  std::vector<bool> normals_;
  int prescale_;
  float start_us_, stop_us_;
  std::vector<float> range_;
  bool window_reported_ = false;  // the out-of-record line was written this run
  SkipLog skips_{"MonitorSpectrum"};
  RunArchive archive_{"MonitorSpectrum"};
};

MonitorSpectrum::MonitorSpectrum(fhicl::ParameterSet const& ps)
    : board_type_(ps.get<std::string>("board_type", "V1720")),
      prescale_(ps.get<int>("prescale", 50)),
      start_us_(ps.get<float>("start_us")),
      stop_us_(ps.get<float>("stop_us")),
      range_(ps.get<std::vector<float>>("range", {})) {
  checkConfiguration(ps.get<std::string>("module_label", ""));
}

void MonitorSpectrum::checkConfiguration(std::string const& label) const {
  auto refuse = [&label]() -> cet::exception {
    return cet::exception("Configuration") << "MonitorSpectrum " << label << ": ";
  };
  if (prescale_ < 1) throw refuse() << "\"prescale\" is " << prescale_ << "; it must be at least 1";
  if (range_.size() == 1 || range_.size() > 3)
    throw refuse()
        << "\"range\" holds " << range_.size()
        << " values; give the lower edge, the upper edge and optionally the number of bins";
  if (range_.size() >= 2 &&
      !(std::isfinite(range_[0]) && std::isfinite(range_[1]) && range_[0] < range_[1]))
    throw refuse() << "\"range\" edges " << range_[0] << " and " << range_[1]
                   << " must be finite with the lower edge below the upper";
  if (range_.size() == 3 && !(range_[2] >= 1 && range_[2] <= kMaxBins))
    throw refuse() << "\"range\" bin count " << range_[2] << " must be from 1 to "
                   << static_cast<long>(kMaxBins);
}

void MonitorSpectrum::beginRun(art::Run const&) {
  spectrum_.reset();
  canvas_.reset();
  canvas_ = std::make_unique<TCanvas>("Spectrum", "", 1);
  if (auto* window = dynamic_cast<TRootCanvas*>(canvas_->GetCanvasImp())) window->DontCallClose();
  if (range_.empty()) range_ = {-100, 5000, 500};
  if (range_.size() == 2) range_.push_back(500);
  spectrum_ = std::make_unique<TH1F>("simple_spectrum", "simple spectrum",
                                     static_cast<int>(range_[2]), range_[0], range_[1]);
  display::axisTitles(spectrum_->GetXaxis(), spectrum_->GetYaxis(),
                      "total charge [ADC counts #times samples]", "events");
  spectrum_->Draw("");
  normals_.resize(40, true);
  normals_[39] = false;
  normals_[38] = false;
  window_reported_ = false;
  skips_.newRun();
}

void MonitorSpectrum::analyze(art::Event const& e) {
  if (!spectrum_) return;
  Fragments const* fragments = digitizerFragments(e, board_type_);
  if (fragments == nullptr) return;
  float total = 0;
  for (artdaq::Fragment const& f : *fragments) {
    FragmentUse const use = digitizerUse(f, {true, true});
    if (use.usable())
      addCharge(f, total);
    else
      skips_.skipped(f, board_type_, use);
  }
  spectrum_->Fill(total);
  if (static_cast<long long>(spectrum_->GetEntries()) % prescale_ != 0) {
    canvas_->Modified();
    canvas_->Update();
  }
}

void MonitorSpectrum::addCharge(artdaq::Fragment const& f, float& total) {
  auto const* md = f.metadata<V172xFragment::metadata>();
  uint32_t const pre_samples = ((100u - md->post_trigger) * md->record_length) / 100u;
  int64_t const start = int64_t{pre_samples} + samplesAfter(md->sample_rate_MHz, start_us_);
  int64_t const stop = int64_t{pre_samples} + samplesAfter(md->sample_rate_MHz, stop_us_);
  int64_t const length = stop - start;
  V172xFragment const overlay(f);
  int64_t const n = static_cast<int64_t>(overlay.adc_values_for_channel());
  bool const inside = length >= 0 && start - length >= 0 && stop <= n;
  for (int ch = 0; ch < 8; ++ch) {
    int const lg = overlay.board_id() * 8 + ch;
    if (!overlay.channel_present(ch) || lg > 39 || !normals_[lg]) continue;
    if (!inside) {
      if (!window_reported_)
        mf::LogError("MonitorSpectrum")
            << "the windows [" << start - length << ", " << stop << ") of board "
            << int{overlay.board_id()} << " reach outside its record of " << n
            << " samples per channel; channels with such windows are skipped for the "
               "rest of the run";
      window_reported_ = true;
      continue;
    }
    adc_type const* adc = overlay.chDataBegin(ch);
    double b = 0, s = 0;
    for (int64_t i = start - length; i < start; ++i) b += adc[i];
    for (int64_t i = start; i < stop; ++i) s += adc[i];
    total = total - (s - b);
  }
}

void MonitorSpectrum::endRun(art::Run const&) {
  if (spectrum_) archive_.keep(*spectrum_);
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::MonitorSpectrum)
