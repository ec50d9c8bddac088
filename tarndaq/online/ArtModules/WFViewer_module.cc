// WFViewer: shows live digitizer waveforms. Every global channel 0 to 39
// (board id x 8 + channel) gets a graph on one of two canvases of 20 pads
// ("wf0": channels 0-19, "wf1": 20-39); the "digital sum" canvas shows, per
// half, the sample-wise sum of the normal channels. Which channels are normal
// comes from the conditions database (array "r" of the latest entry of
// calib.pmt_geometry, one value per global channel, negative: not normal),
// read at each run start; without the database the built-in flags are used
// (all normal but 38 and 39). Normal channels are drawn in blue, the others in
// black. The canvases need the display application holder (RootApplication)
// in the same job.
//
// Keys:
//   board_type        (string, "V1720")  product instance of the fragments
//   prescale          (int, required)    only events whose sequence ID is a
//                                        multiple of it are shown; at least 1
//   digital_sum_only  (bool, false)      draw only the "digital sum" canvas
//   sum_sums          (bool, false)      add each event's sum to the graph
//                                        instead of replacing it
//   compressed_label  (string, "huff" + board_type)  module label of the
//                                        compressed product (CompressedV172x)
//
// Fragments are read from ("daq", board_type), else from ("unhuff" +
// board_type, board_type); an event with neither is skipped. When such an
// event holds the compressed product (compressed_label, board_type), the
// viewer cannot draw it: it says so once per run in the log and in the title
// of every canvas (shown on the page), until an event with fragments comes. Within
// an event every board must carry the first board's sample count (the time
// axis and the sums are sized from it). A board with another count, and a
// fragment the viewer cannot use (a header that does not fit the payload, no
// channels, a digitizer record cut short), is skipped, with one log line per
// run and kind of fault.
//
// Axes: time in ns (4 ns per sample, the trigger at 0), samples in ADC
// counts; every channel's pad carries the label "Ch <lg>". At the end of each
// run the last drawn graphs (channel graphs "wf_ch<lg>", sums "wf_sum0",
// "wf_sum1") are kept in the job's histogram file (RunArchive.hh).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DAQ/CompressedV172x.hh"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/online/ArtModules/DigitizerProducts.hh"
#include "tarndaq/online/ArtModules/DisplayStyle.hh"
#include "tarndaq/online/ArtModules/FragmentUse.hh"
#include "tarndaq/online/ArtModules/RunArchive.hh"
#include "tarndaq/online/ArtModules/WFViewerLayout.hh"
#include "tarndaq/online/ArtServices/DBInterface.hh"

#include "TAxis.h"
#include "TCanvas.h"
#include "TCanvasImp.h"
#include "TGraph.h"
#include "TLegend.h"
#include "TRootCanvas.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

namespace {

using Fragments = std::vector<artdaq::Fragment>;

// The prescale, refused below 1 (no event could be chosen by it).
int readPrescale(fhicl::ParameterSet const& ps) {
  int const prescale = ps.get<int>("prescale");
  if (prescale < 1)
    throw cet::exception("Configuration")
        << "WFViewer: \"prescale\" must be at least 1 (every prescale-th event is shown), got "
        << prescale;
  return prescale;
}

// Makes a canvas's window ignore close requests, when it has a window.
void ignoreClose(TCanvas& c) {
  if (auto* imp = dynamic_cast<TRootCanvas*>(c.GetCanvasImp())) imp->DontCallClose();
}

// A canvas divided nx x ny, updated, its window ignoring close requests.
std::unique_ptr<TCanvas> makeCanvas(std::string const& name, int nx, int ny) {
  auto c = std::make_unique<TCanvas>(name.c_str(), "", 1);
  c->Divide(nx, ny);
  c->Update();
  ignoreClose(*c);
  return c;
}

// Sets the graph's y range to the smallest and greatest of its y values.
void fitYRange(TGraph& g) {
  if (g.GetN() == 0) return;
  auto const mm = std::minmax_element(g.GetY(), g.GetY() + g.GetN());
  g.GetYaxis()->SetRangeUser(*mm.first, *mm.second);
}

}  // namespace

class WFViewer : public art::EDAnalyzer {
 public:
  // Reads the keys; throws cet::exception "Configuration" for a prescale
  // below 1 and the parameter set's error without one.
  explicit WFViewer(fhicl::ParameterSet const& ps);

  // Rebuilds the canvases, drops the graphs, and reads the normal channels.
  void beginRun(art::Run const& r) override;
  // Draws the chosen events' waveforms and digital sums.
  void analyze(art::Event const& e) override;
  // Keeps the graphs last drawn in the job's histogram file.
  void endRun(art::Run const& r) override;

 private:
  // The normal-channel flags of the 40 shown channels, from the database or,
  // when it cannot be read, from the built-in flags (logged).
  void readNormals();
  // Whether the fragment can be drawn: complete, with channels, and (when
  // the event's sample count is already known) of that sample count.
  // Logs the fault once per run and kind.
  bool usable(artdaq::Fragment const& f, std::size_t eventSamples);
  // Rebuilds the time axis when its length is not n.
  void updateTimeAxis(artdaq::Fragment const& f, std::size_t n);
  // Draws channel lg's samples on its pad.
  void drawChannel(int lg, adc_type const* begin, std::size_t n);
  // Draws half i's sum on the digital-sum canvas.
  void drawSum(int half, std::vector<double> const& sum);
  // For an event without fragments: when it holds the compressed product,
  // logs that (once per run) and shows it as the canvases' title.
  void noteCompressedOnly(art::Event const& e);
  // Sets every canvas's title to text and publishes it.
  void setCanvasTitles(std::string const& text);

  std::string board_type_;
  std::string compressed_label_;
  std::array<std::unique_ptr<TCanvas>, 3> canvas_;
  std::array<std::unique_ptr<TGraph>, wfviewer::kShownChannels> graphs_;
  std::array<std::unique_ptr<TGraph>, 2> sum_graphs_;
  std::array<std::unique_ptr<TLegend>, wfviewer::kShownChannels> labels_;
  std::vector<double> x_;
  std::vector<bool> normals_;
  int prescale_;
  bool digital_sum_only_;
  bool sum_sums_;
  bool compressed_only_logged_ = false;  // this run
  bool compressed_only_shown_ = false;   // the canvases' titles say so
  SkipLog skips_{"WFViewer"};
  RunArchive archive_{"WFViewer"};
};

WFViewer::WFViewer(fhicl::ParameterSet const& ps)
    : board_type_(ps.get<std::string>("board_type", "V1720")),
      compressed_label_(ps.get<std::string>("compressed_label", "huff" + board_type_)),
      prescale_(readPrescale(ps)),
      digital_sum_only_(ps.get<bool>("digital_sum_only", false)),
      sum_sums_(ps.get<bool>("sum_sums", false)) {}

void WFViewer::beginRun(art::Run const&) {
  for (auto& c : canvas_) c.reset();
  for (auto& g : graphs_) g.reset();
  for (auto& g : sum_graphs_) g.reset();
  for (int lg = 0; lg < wfviewer::kShownChannels; ++lg) labels_[lg] = display::channelLabel(lg);
  if (!digital_sum_only_) {
    for (int i = 0; i < 2; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "wf%d", i);
      canvas_[i] = makeCanvas(name, 4, 5);
    }
  }
  canvas_[2] = makeCanvas("digital sum", 1, 2);
  compressed_only_logged_ = compressed_only_shown_ = false;
  skips_.newRun();
  readNormals();
}

void WFViewer::readNormals() {
  // Rebuilt at every run start, so that a new calibration takes effect.
  normals_.clear();
  try {
    art::ServiceHandle<DBInterface> db;
    db::result const r = db->latest("calib.pmt_geometry", "");
    std::size_t const n = r.cell_elements("r", 0);
    for (std::size_t i = 0; i < n; ++i) normals_.push_back(r.get<float>("r", 0, i) >= 0);
    if (n < static_cast<std::size_t>(wfviewer::kShownChannels))
      mf::LogWarning("WFViewer") << "calib.pmt_geometry has " << n << " channels; channels " << n
                                 << " to 39 take the built-in flags";
    wfviewer::completeNormals(normals_);
  } catch (std::runtime_error const& e) {
    mf::LogError("WFViewer") << "cannot read db, proceeding with default: " << e.what();
    normals_.resize(wfviewer::kShownChannels, true);
    normals_[39] = normals_[38] = false;
  } catch (cet::exception const& e) {
    mf::LogError("WFViewer") << "cannot read db, proceeding with default: " << e.what();
    normals_.resize(wfviewer::kShownChannels, true);
    normals_[39] = normals_[38] = false;
  }
  std::ostringstream off;
  for (int lg = 0; lg < wfviewer::kShownChannels; ++lg)
    if (!normals_[lg]) off << ' ' << lg;
  mf::LogInfo("WFViewer") << "channels not normal:" << (off.str().empty() ? " none" : off.str());
}

bool WFViewer::usable(artdaq::Fragment const& f, std::size_t eventSamples) {
  FragmentUse use = digitizerUse(f, {true, false});
  if (use.usable() && eventSamples != 0) {
    V172xFragment const board(f);
    std::size_t const n = board.adc_values_for_channel();
    if (n != eventSamples) {
      std::ostringstream os;
      os << "board " << int{board.board_id()} << " has " << n
         << " samples per channel where the first board of the event has " << eventSamples;
      use = {FragmentFault::sample_count, os.str()};
    }
  }
  if (use.usable()) return true;
  skips_.skipped(f, board_type_, use);
  return false;
}

void WFViewer::updateTimeAxis(artdaq::Fragment const& f, std::size_t n) {
  if (x_.size() == n) return;
  bool const md = f.hasMetadata();
  x_ = wfviewer::timeAxis(n, md, md ? f.metadata<V172xFragment::metadata>()->post_trigger : 0);
}

void WFViewer::analyze(art::Event const& e) {
  Fragments const* h = digitizerFragments(e, board_type_);
  if (h == nullptr) {
    noteCompressedOnly(e);
    return;
  }
  if (compressed_only_shown_) setCanvasTitles("");
  std::vector<double> y_sum[2];
  std::size_t eventSamples = 0;
  for (artdaq::Fragment const& f : *h) {
    if (f.sequenceID() % static_cast<uint64_t>(prescale_) != 0) return;
    if (!usable(f, eventSamples)) continue;
    V172xFragment const frag(f);
    std::size_t const n = static_cast<std::size_t>(frag.chDataEnd(1) - frag.chDataBegin(1));
    eventSamples = n;
    updateTimeAxis(f, n);
    for (int ch = 0; ch < 8; ++ch) {
      int const lg = frag.board_id() * 8 + ch;
      if (!frag.channel_present(ch) || lg >= wfviewer::kShownChannels) continue;
      std::vector<double>& sum = y_sum[lg / wfviewer::kChannelsPerCanvas];
      if (sum.empty()) sum.assign(n, 0.0);
      adc_type const* samples = frag.chDataBegin(ch);
      if (normals_[lg])
        for (std::size_t i = 0; i < n; ++i) sum[i] += samples[i];
      if (!digital_sum_only_) drawChannel(lg, samples, n);
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (y_sum[i].empty()) continue;
    drawSum(i, y_sum[i]);
    if (!digital_sum_only_) {
      canvas_[i]->Modified();
      canvas_[i]->Update();
    }
  }
  canvas_[2]->Modified();
  canvas_[2]->Update();
}

void WFViewer::noteCompressedOnly(art::Event const& e) {
  art::Handle<CompressedV172x> compressed;
  if (!e.getByLabel(compressed_label_, board_type_, compressed) || !compressed.isValid()) return;
  std::string const text = "holds only compressed " + board_type_ +
                           " data: add TarnDecompression (unhuff" + board_type_ +
                           ") to the job to see the waveforms";
  if (!compressed_only_logged_) {
    mf::LogWarning("WFViewer") << "run " << e.run() << " event " << e.event() << " ("
                               << compressed_label_ << ":" << board_type_ << ") " << text;
    compressed_only_logged_ = true;
  }
  if (!compressed_only_shown_) setCanvasTitles("the input " + text);
}

void WFViewer::setCanvasTitles(std::string const& text) {
  for (auto& c : canvas_) {
    if (!c) continue;
    c->SetTitle(text.c_str());
    c->Modified();
    c->Update();
  }
  compressed_only_shown_ = !text.empty();
}

void WFViewer::drawChannel(int lg, adc_type const* begin, std::size_t n) {
  canvas_[lg / wfviewer::kChannelsPerCanvas]->cd(wfviewer::padNumber(lg));
  auto& g = graphs_[lg];
  if (!g || static_cast<std::size_t>(g->GetN()) != n) {
    g = std::make_unique<TGraph>(static_cast<Int_t>(n));
    char title[16];
    std::snprintf(title, sizeof title, "Ch %d", lg);
    g->SetTitle(title);
    std::copy(x_.begin(), x_.end(), g->GetX());
    display::axisTitles(g->GetXaxis(), g->GetYaxis(), "time [ns]", "ADC counts", true);
  }
  std::copy(begin, begin + n, g->GetY());
  fitYRange(*g);
  g->SetLineColor(normals_[lg] ? 4 : 1);
  g->Draw("AL+");
  labels_[lg]->Draw();
}

void WFViewer::drawSum(int half, std::vector<double> const& sum) {
  canvas_[2]->cd(half + 1);
  auto& g = sum_graphs_[half];
  if (!g || static_cast<std::size_t>(g->GetN()) != sum.size()) {
    g = std::make_unique<TGraph>(static_cast<Int_t>(sum.size()));
    g->SetTitle("Sum");
    display::axisTitles(g->GetXaxis(), g->GetYaxis(), "time [ns]",
                        "sum of normal channels [ADC counts]");
    std::copy(x_.begin(), x_.end(), g->GetX());
    std::fill(g->GetY(), g->GetY() + g->GetN(), 0.0);
  }
  Double_t* y = g->GetY();
  for (std::size_t i = 0; i < sum.size(); ++i) y[i] = sum_sums_ ? y[i] + sum[i] : sum[i];
  fitYRange(*g);
  g->Draw("AL+");
}

void WFViewer::endRun(art::Run const&) {
  for (int lg = 0; lg < wfviewer::kShownChannels; ++lg) {
    if (!graphs_[lg]) continue;
    char name[16];
    std::snprintf(name, sizeof name, "wf_ch%d", lg);
    if (!archive_.keep(*graphs_[lg], name)) return;
  }
  for (int i = 0; i < 2; ++i)
    if (sum_graphs_[i] && !archive_.keep(*sum_graphs_[i], "wf_sum" + std::to_string(i))) return;
}

}  // namespace tarn

DEFINE_ART_MODULE(tarn::WFViewer)
