// MonitorSer and its model: the model's values and guards, the fitter on
// spectra drawn from the model, and art jobs with hand-made fragments
// (windows and charges, occupancy and the laser selection, skipped events,
// refusals, the fit table and the histogram file) and with simulated laser
// events whose fit must recover the simulated gain and mean photoelectrons.
#include "ArtJob_test.hh"
#include "tarndaq/online/ArtModules/SerModel.hh"

#include "TF1.h"
#include "TFile.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TROOT.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using arttest::JobResult;
using arttest::ScratchDir;
using tarn::SerModel;

// ---------------------------------------------------------------- the model

TEST(SerModel, ComponentsMatchTheirFormulas) {
  double const pi = std::acos(-1.0);
  auto gauss = [&](double x, double m, double s) {
    return std::exp(-(x - m) * (x - m) / (2 * s * s)) / (std::sqrt(2 * pi) * s);
  };
  auto tail = [](double x, double t, double s) {
    return 0.5 * std::exp((s * s - 2 * x * t) / (2 * t * t)) *
           (1 + std::erf((x * t / s - s) / (std::sqrt(2.0) * t)));
  };
  struct Case {
    char const* what;
    double got;
    double want;
  };
  Case const cases[] = {
      {"g_ at its mean", SerModel::g_(0, 0, 1), 1 / std::sqrt(2 * pi)},
      {"g_ off its mean", SerModel::g_(95, 80, 12), gauss(95, 80, 12)},
      {"g_ below its mean", SerModel::g_(-7, 3, 5), gauss(-7, 3, 5)},
      {"p_(lambda, 0)", SerModel::p_(0.7f, 0), std::exp(-0.7f)},
      {"p_(2, 3)", SerModel::p_(2, 3), std::exp(-2.0) * 8 / 6},
      {"p_(0.5, 9)", SerModel::p_(0.5f, 9), std::exp(-0.5) * std::pow(0.5, 9) / 362880},
      {"e_ at the peak", SerModel::e_(20, 20, 10), tail(20, 20, 10)},
      {"e_ in the tail", SerModel::e_(150, 20, 10), tail(150, 20, 10)},
      {"e_ below zero", SerModel::e_(-15, 20, 10), tail(-15, 20, 10)},
  };
  for (auto const& c : cases) EXPECT_NEAR(c.got, c.want, 2e-6 * std::fabs(c.want)) << c.what;
}

// lambda, N, sb, mspe, sspe, tau, Pexp
std::vector<double> const kGood = {0.5, 1000, 10, 80, 24, 20, 0.01};

double model(double x, std::vector<double> p) {
  return SerModel::f_(&x, p.data());
}

TEST(SerModel, ReturnsMinus1000OutsideItsRegionAndMinus100WhenNotNormal) {
  struct Case {
    char const* what;
    int par;  // parameter changed (-1: none)
    double value;
    double x;
    double want;
  };
  Case const cases[] = {
      {"lambda 0", 0, 0, -80, -1000},
      {"N negative", 1, -5, -80, -1000},
      {"sb 0", 2, 0, -80, -1000},
      {"mspe 0", 3, 0, -80, -1000},
      {"sspe 0", 4, 0, -80, -1000},
      {"tau 0", 5, 0, -80, -1000},
      {"Pexp 0", 6, 0, -80, -1000},
      {"lambda NaN", 0, std::nan(""), -80, -1000},
      {"sspe 45 with mspe 80", 4, 45, -80, -1000},
      {"sspe 40 with mspe 80 is allowed", 4, 40, -80, 0},
      {"tau 41 with mspe 80", 5, 41, -80, -1000},
      {"tau 40 with mspe 80 is allowed", 5, 40, -80, 0},
      {"far beyond every peak: the value underflows", -1, 0, -5000, -100},
      {"far above the pedestal: the value underflows", -1, 0, 1000, -100},
  };
  for (auto const& c : cases) {
    auto p = kGood;
    if (c.par >= 0) p[c.par] = c.value;
    double const v = model(c.x, p);
    if (c.want == 0)
      EXPECT_GT(v, 0) << c.what;
    else
      EXPECT_EQ(v, c.want) << c.what;
  }
}

TEST(SerModel, IsASpectrumOfNegativeChargesNormalisedToN) {
  // With no tail the model is N times a probability density in x = -q.
  auto p = kGood;
  p[6] = 1e-30;
  double sum = 0;
  for (double x = -1200; x < 100; x += 0.25) sum += std::max(0.0, model(x, p)) * 0.25;
  EXPECT_NEAR(sum, 1000, 1);
  // The pedestal holds e^-lambda of it, the first peak sits at -mspe.
  EXPECT_NEAR(model(0, p), 1000 * std::exp(-0.5) / (std::sqrt(2 * std::acos(-1.0)) * 10), 0.2);
  EXPECT_GT(model(-80, p), 10 * model(80, p));
  EXPECT_GT(model(-80, p), model(-60, p));
  EXPECT_GT(model(-80, p), model(-100, p));
}

// ---------------------------------------------------------------- the fitter

// A channel histogram as the monitor makes it, filled with n charges drawn
// from the model's pedestal and photoelectron peaks.
std::unique_ptr<TH1I> drawnSpectrum(double lambda, double sb, double mspe, double sspe, int n,
                                    unsigned seed) {
  auto h = std::make_unique<TH1I>("Ser0", "Ser", 200, -50, 50);
  h->SetBit(TH1::kCanRebin);
  std::mt19937 rng(seed);
  std::poisson_distribution<int> pe(lambda);
  std::normal_distribution<double> unit(0, 1);
  for (int i = 0; i < n; ++i) {
    int const k = pe(rng);
    h->Fill(-(k * mspe + std::sqrt(sb * sb + k * sspe * sspe) * unit(rng)));
  }
  return h;
}

TF1 fitFunction() {
  TF1 f("fitfun", &SerModel::f_, -1000, 50, SerModel::npar);
  f.SetParNames("lambda", "N", "sb", "mspe", "sspe", "tau", "Pexp");
  return f;
}

TEST(SerModelFitter, ASpectrumWithoutSignalIsNotFitted) {
  for (double charge : {0.0, 5.0, -1.9}) {
    TH1I h("Ser1", "Ser", 200, -50, 50);
    if (charge != 0) h.Fill(charge);
    TF1 f = fitFunction();
    f.SetParameters(1, 2, 3, 4, 5, 6, 7);
    SerModel::Outcome const fit = SerModel::fitter(&h, &f);
    EXPECT_EQ(fit.kind, SerModel::Outcome::no_signal) << charge;
    EXPECT_EQ(fit.chi2ndf, 0) << charge;
    for (int i = 0; i < SerModel::npar; ++i)
      EXPECT_EQ(f.GetParameter(i), 0) << charge << " " << f.GetParName(i);
  }
}

TEST(SerModelFitter, RecoversTheGainAndMeanPhotoelectronsOfADrawnSpectrum) {
  struct Case {
    double lambda, sb, mspe, sspe;
  };
  Case const cases[] = {{0.5, 8, 80, 24}, {1.5, 10, 60, 20}, {0.2, 7, 120, 40}};
  for (auto const& c : cases) {
    auto h = drawnSpectrum(c.lambda, c.sb, c.mspe, c.sspe, 20000, 11);
    TF1 f = fitFunction();
    SerModel::Outcome const fit = SerModel::fitter(h.get(), &f);
    ASSERT_EQ(fit.kind, SerModel::Outcome::fitted) << fit.reason;
    float const chi2 = fit.chi2ndf;
    std::string const what =
        "lambda " + std::to_string(c.lambda) + " mspe " + std::to_string(c.mspe);
    // A chi-square fit with errors from the bin contents underestimates
    // sparse peaks a little, so lambda comes out a few per cent low.
    EXPECT_NEAR(f.GetParameter(SerModel::lambda), c.lambda, 0.08 * c.lambda) << what;
    EXPECT_NEAR(f.GetParameter(SerModel::mspe), c.mspe, 0.03 * c.mspe) << what;
    EXPECT_NEAR(f.GetParameter(SerModel::sb), c.sb, 0.1 * c.sb) << what;
    EXPECT_NEAR(f.GetParameter(SerModel::sspe), c.sspe, 0.15 * c.sspe) << what;
    EXPECT_GT(chi2, 0.6) << what;
    EXPECT_LT(chi2, 2) << what;
    EXPECT_FLOAT_EQ(chi2, static_cast<float>(f.GetChisquare() / f.GetNDF())) << what;
  }
}

TEST(SerModelFitter, LeavesTheLastFitsParametersWhenNoFitIsAccepted) {
  // Peaks narrower than a fifth of the gain are refitted from 0.3 of the gain
  // every time; after the last fit the printed width is still the fitted one.
  auto h = drawnSpectrum(0.5, 8, 80, 8, 20000, 5);
  TF1 f = fitFunction();
  SerModel::Outcome const fit = SerModel::fitter(h.get(), &f);
  ASSERT_EQ(fit.kind, SerModel::Outcome::fitted) << fit.reason;
  float const chi2 = fit.chi2ndf;
  EXPECT_LT(f.GetParameter(SerModel::sspe), f.GetParameter(SerModel::mspe) / 5);
  EXPECT_NEAR(f.GetParameter(SerModel::mspe), 80, 3);
  EXPECT_FLOAT_EQ(chi2, static_cast<float>(f.GetChisquare() / f.GetNDF()));
}

// ---------------------------------------------------------------- art jobs

// One digitizer fragment of board `board` with a single enabled channel `ch`
// of `total` samples: `head` as given, then `tail` up to the total.
// Metadata: 250 MHz, record_length `total` (or `record`), post_trigger 80.
std::string digitizer(int board, int ch, std::vector<uint16_t> const& head, uint16_t tail,
                      unsigned total, bool metadata = true) {
  std::ostringstream os;
  os << "{ fragment_id: " << board << " type: 3 words: [" << 4 + total / 2 << ", "
     << ((1u << ch) | (board << 27)) << ", 1, 0";
  for (std::size_t i = 0; i + 1 < head.size(); i += 2)
    os << ", " << (head[i] | (uint32_t(head[i + 1]) << 16));
  os << "] samples: [" << tail << ", " << tail << "] repeat_samples: " << (total - head.size()) / 2;
  if (metadata)
    os << " v172x_metadata: { sample_rate_MHz: 250 record_length: " << total
       << " post_trigger: 80 }";
  return os.str() + " }";
}

// The V1495 fragment of a trigger of type `type` with the given global
// channels in its pattern.
std::string trigger(int type, std::vector<int> const& channels = {}) {
  uint64_t pattern = 0;
  for (int c : channels) pattern |= uint64_t(1) << c;
  std::ostringstream os;
  os << "{ type: 2 words: [0, " << (type << 12) << ", 0, 0, 0, 0, " << (pattern & 0xFFFFFFFFu)
     << ", " << (pattern >> 32) << ", 0, 0, 0, 0, 0] }";
  return os.str();
}

// One product table entry of TarnTestFragments.
std::string product(std::string const& instance, std::vector<std::string> const& fragments,
                    std::vector<int> const& events = {}) {
  std::string s = "{ instance: " + instance + " fragments: [";
  for (std::size_t i = 0; i < fragments.size(); ++i) s += (i ? ", " : "") + fragments[i];
  s += "]";
  if (!events.empty()) {
    s += " events: [";
    for (std::size_t i = 0; i < events.size(); ++i)
      s += (i ? ", " : "") + std::to_string(events[i]);
    s += "]";
  }
  return s + " }";
}

std::string producer(std::string const& label, std::vector<std::string> const& products) {
  std::string s = label + ": { module_type: TarnTestFragments products: [";
  for (std::size_t i = 0; i < products.size(); ++i) s += (i ? ",\n  " : "\n  ") + products[i];
  return s + "] }\n";
}

// A job over `source` whose producers (each "label: { ... }", from producer())
// fill the events for the MonitorSer module "ser" with the given settings;
// with `display`, a RootApplication before it keeps the live display open
// after the events until it is told to quit.
std::string serJob(std::string const& source, std::vector<std::string> const& producers,
                   std::string const& settings, bool display = false) {
  std::string tables, labels;
  for (auto const& p : producers) {
    tables += p;
    labels += (labels.empty() ? "" : ", ") + p.substr(0, p.find(':'));
  }
  std::string const app = display ? "app: { module_type: RootApplication dont_quit: true } " : "";
  return "process_name: SerTest\nservices: { scheduler: { progressEvery: 0 } }\nsource: { " +
         source + " }\nphysics: {\n producers: {\n" + tables + "}\n analyzers: { " + app +
         "ser: { module_type: MonitorSer " + settings + " } }\n p1: [" + labels + "]\n e1: [" +
         (display ? "app, " : "") + "ser]\n trigger_paths: [p1]\n end_paths: [e1]\n}\n";
}

std::string events(int n) {
  return "module_type: EmptyEvent numberEvents: " + std::to_string(n);
}

JobResult run(ScratchDir const& dir, std::string const& job) {
  return arttest::runArt(dir, {"-c", dir.write("job.fcl", job)}, {{"TARNDAQ_BATCH", "1"}});
}

// The histogram `name` of the file, or null.
template <class H>
std::unique_ptr<H> histogram(std::string const& path, char const* name) {
  TFile f(path.c_str());
  return std::unique_ptr<H>(dynamic_cast<H*>(f.Get(name)));
}

std::size_t count(std::string const& text, std::string const& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The samples 0 .. 2129 of a flat channel at 100 with `delta` added at `at`.
std::vector<uint16_t> marked(unsigned at, int delta) {
  std::vector<uint16_t> s(2130, 100);
  if (at < s.size()) s[at] = static_cast<uint16_t>(100 + delta);
  return s;
}

TEST(MonitorSer, IntegratesTheWindowAndSubtractsTheNeighbouringBaselines) {
  // post_trigger 80, 10000 samples, 250 MHz, 0.1 to 0.3 µs: the trigger is at
  // sample 2000, the window [2025, 2075), the baselines [1975, 2025) and
  // [2075, 2125). Each channel shows one sample moved, or a pulse.
  struct Case {
    char const* what;
    std::vector<uint16_t> head;
    double charge;
  };
  std::vector<uint16_t> pulse(2130, 100);
  for (int i = 2040; i < 2045; ++i) pulse[i] = 90;
  Case const cases[] = {
      {"flat", marked(9999, 0), 0},
      {"a pulse of -10 over 5 samples", pulse, -50},
      {"before the first baseline", marked(1974, 1000), 0},
      {"first baseline sample", marked(1975, 2), -1},
      {"last first-baseline sample", marked(2024, 2), -1},
      {"first window sample", marked(2025, -10), -10},
      {"last window sample", marked(2074, -10), -10},
      {"first second-baseline sample", marked(2075, 2), -1},
      {"last second-baseline sample", marked(2124, 2), -1},
      {"after the second baseline", marked(2125, 1000), 0},
  };
  std::vector<std::string> frags;
  int n = 0;
  for (auto const& c : cases) {
    frags.push_back(digitizer(n / 8, n % 8, c.head, 100, 10000));
    ++n;
  }
  ScratchDir dir;
  std::vector<std::string> const producers = {
      producer("daq", {product("V1495", {trigger(2, {})}), product("V1720", frags)})};
  JobResult const r =
      run(dir, serJob(events(1), producers,
                      "start_us: 0.1 stop_us: 0.3 hists_file: \"ser.root\" range: [-50, 50]"));
  ASSERT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < n; ++i) {
    auto h = histogram<TH1I>(dir.file("ser.root"), ("Ser" + std::to_string(i)).c_str());
    ASSERT_TRUE(h) << cases[i].what;
    EXPECT_EQ(h->GetEntries(), 1) << cases[i].what;
    EXPECT_NEAR(h->GetMean(), cases[i].charge, 0.25) << cases[i].what;  // bins of 0.5
  }
  auto untouched = histogram<TH1I>(dir.file("ser.root"), "Ser10");
  ASSERT_TRUE(untouched);
  EXPECT_EQ(untouched->GetEntries(), 0);
}

TEST(MonitorSer, OccupancyIsTheFractionOfSelectedEventsWithTheChannelInTheTrigger) {
  // Events 1-4 are laser triggers (channel 3 in event 1), events 5-8 random
  // triggers with channels 3 and 5.
  struct Case {
    bool laser_only;
    double ch3, ch5, entries;
  };
  Case const cases[] = {{false, 5.0 / 8, 4.0 / 8, 8}, {true, 0.25, 0, 4}};
  std::string const flat = digitizer(0, 0, {}, 100, 250);
  std::vector<std::string> const producers = {producer(
      "daq", {product("V1495", {trigger(2, {3})}, {1}), product("V1495", {trigger(2)}, {2, 3, 4}),
              product("V1495", {trigger(5, {3, 5})}), product("V1720", {flat})})};
  for (auto const& c : cases) {
    ScratchDir dir;
    std::string const settings =
        std::string("start_us: 0.02 stop_us: 0.06 hists_file: \"ser.root\" laser_only: ") +
        (c.laser_only ? "true" : "false");
    JobResult const r = run(dir, serJob(events(8), producers, settings));
    ASSERT_EQ(r.status, 0) << r.err;
    auto occ = histogram<TH1F>(dir.file("ser.root"), "occupancy");
    ASSERT_TRUE(occ) << c.laser_only;
    EXPECT_STREQ(occ->GetTitle(), "Channel Occupancy in Laser");
    EXPECT_EQ(occ->GetNbinsX(), 42);
    EXPECT_NEAR(occ->GetBinContent(4), c.ch3, 1e-6) << c.laser_only;
    EXPECT_NEAR(occ->GetBinContent(6), c.ch5, 1e-6) << c.laser_only;
    EXPECT_EQ(occ->GetBinContent(1), 0) << c.laser_only;
    EXPECT_EQ(occ->GetBinContent(42), 0) << c.laser_only;
    auto h = histogram<TH1I>(dir.file("ser.root"), "Ser0");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->GetEntries(), c.entries) << c.laser_only;
    EXPECT_STREQ(h->GetTitle(), "Title 0");
    EXPECT_EQ(h->GetFillColor(), 3);
  }
}

TEST(MonitorSer, SkipsEventsAndFragmentsItCannotUse) {
  // 1: usable; 2: two trigger fragments; 3: no trigger product; 4: the
  // digitizers only as decompressed product; 5: a digitizer fragment without
  // metadata; 6: a digitizer fragment shorter than its header says.
  std::string const flat = digitizer(0, 0, {}, 100, 250);
  std::string const truncated =
      "{ type: 3 words: [129, 1, 1, 0, 6553700] v172x_metadata: { sample_rate_MHz: 250 "
      "record_length: 250 "
      "post_trigger: 80 } }";
  std::vector<std::string> const producers = {
      producer("daq", {product("V1495", {trigger(2, {0}), trigger(2, {0})}, {2}),
                       product("V1495", {trigger(2, {0})}, {1, 2, 4, 5, 6}),
                       product("V1720", {flat}, {1, 2, 3}),
                       product("V1720", {digitizer(0, 0, {}, 100, 250, false)}, {5}),
                       product("V1720", {truncated}, {6})}),
      producer("unhuffV1720", {product("V1720", {flat}, {4})})};
  ScratchDir dir;
  JobResult const r = run(
      dir, serJob(events(6), producers, "start_us: 0.02 stop_us: 0.06 hists_file: \"ser.root\""));
  ASSERT_EQ(r.status, 0) << r.err;
  auto h = histogram<TH1I>(dir.file("ser.root"), "Ser0");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->GetEntries(), 2);  // events 1 and 4
  auto occ = histogram<TH1F>(dir.file("ser.root"), "occupancy");
  ASSERT_TRUE(occ);
  EXPECT_NEAR(occ->GetBinContent(1), 1.0, 1e-6);  // events 1, 4, 5 and 6 counted
  EXPECT_EQ(count(r.err, "2 fragment for V1495"), 1u) << r.err;
  EXPECT_EQ(count(r.err, "V1720 fragment 0 (sequence ID 5) skipped: no metadata"), 1u) << r.err;
  EXPECT_EQ(count(r.err, "V1720 fragment 0 (sequence ID 6) skipped: event_size 129"), 1u) << r.err;
}

TEST(MonitorSer, RefusesSettingsItCannotHonour) {
  struct Case {
    char const* settings;
    char const* message;
  };
  Case const cases[] = {
      {"start_us: 0.1 stop_us: 0.3 prescale: 0", "\"prescale\" is 0"},
      {"start_us: 0.1 stop_us: 0.3 prescale: -4", "\"prescale\" is -4"},
      {"start_us: 0.1 stop_us: 0.3 range: [20]", "\"range\" holds one value (20)"},
      {"start_us: 0.1 stop_us: 0.3 range: [20, -20]",
       "lower edge 20 is not below the upper edge -20"},
      {"start_us: 0.3 stop_us: 0.1", "is not a finite window"},
      {"stop_us: 0.3", "start_us"},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    JobResult const r = run(dir, serJob(events(1), {producer("daq", {})}, c.settings));
    EXPECT_NE(r.status, 0) << c.settings;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.settings << "\n" << r.err;
  }
}

TEST(MonitorSer, SkipsChannelsWhoseWindowsLeaveTheRecordWithOneLinePerRun) {
  // 0.1 to 0.3 µs with its baselines covers samples [25, 175) of board 0's
  // 250 and [5, 155) of board 1's 150, beyond its end. Two runs of two events.
  std::vector<std::string> const producers = {producer(
      "daq", {product("V1495", {trigger(2)}),
              product("V1720", {digitizer(0, 0, {}, 100, 250), digitizer(1, 0, {}, 100, 150),
                                digitizer(1, 1, {}, 100, 150)})})};
  ScratchDir dir;
  JobResult const r = run(
      dir, serJob("module_type: TarnTestRuns events: [\"1 1 1\", \"1 1 2\", \"2 1 1\", \"2 1 2\"]",
                  producers, "start_us: 0.1 stop_us: 0.3 hists_file: \"ser.root\""));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.err, "reaches outside the 150 samples of board 1 channel 0"), 2u) << r.err;
  EXPECT_EQ(count(r.err, "reaches outside"), 2u) << r.err;
  auto fits = histogram<TH1I>(dir.file("ser.root"), "Ser0");
  auto skipped = histogram<TH1I>(dir.file("ser.root"), "Ser8");
  ASSERT_TRUE(fits && skipped);
  EXPECT_EQ(fits->GetEntries(), 2);  // the last run's events only
  EXPECT_EQ(skipped->GetEntries(), 0);
}

// The lines of the fit tables in standard output.
std::vector<std::string> fitLines(std::string const& out) {
  std::vector<std::string> lines;
  std::istringstream is(out);
  for (std::string line; std::getline(is, line);)
    if (!line.empty() && line.find("Event summary") == std::string::npos) lines.push_back(line);
  return lines;
}

TEST(MonitorSer, PrintsTheFitTableAndWritesTheLastRunsHistograms) {
  struct Case {
    char const* settings;
    std::vector<int> channels;  // channels with a result line, in order
    bool occupancy;
  };
  std::vector<int> all;
  for (int i = 0; i < 40; ++i) all.push_back(i);
  Case const cases[] = {{"single_channel: 7", {7}, false}, {"", all, true}};
  std::vector<std::string> frags;
  for (int ch = 0; ch < 8; ++ch) frags.push_back(digitizer(0, ch, {}, 100, 250));
  std::vector<std::string> const producers = {
      producer("daq", {product("V1495", {trigger(2, {7})}), product("V1720", frags)})};
  for (auto const& c : cases) {
    ScratchDir dir;
    std::string const settings =
        std::string("start_us: 0.02 stop_us: 0.06 hists_file: \"ser.root\" ") + c.settings;
    JobResult const r =
        run(dir, serJob("module_type: TarnTestRuns events: [\"1 1 1\", \"2 1 1\", \"2 1 2\"]",
                        producers, settings));
    ASSERT_EQ(r.status, 0) << r.err;
    // Flat channels hold no signal: every line reports zeros.
    std::vector<std::string> want;
    for (int run = 0; run < 2; ++run) {
      want.push_back("FIT RESULTS: ");
      want.push_back("ch chi2 lambda N sb mspe sspe tau Pexp");
      for (int ch : c.channels) want.push_back(std::to_string(ch) + " 0 0 0 0 0 0 0 0 ");
    }
    EXPECT_EQ(fitLines(r.out), want) << c.settings << "\n" << r.out;
    auto h7 = histogram<TH1I>(dir.file("ser.root"), "Ser7");
    ASSERT_TRUE(h7) << c.settings;
    EXPECT_EQ(h7->GetEntries(), 2) << c.settings;  // the second run's two events
    EXPECT_EQ(histogram<TH1I>(dir.file("ser.root"), "Ser0") != nullptr, c.channels.size() > 1)
        << c.settings;
    EXPECT_EQ(histogram<TH1F>(dir.file("ser.root"), "occupancy") != nullptr, c.occupancy)
        << c.settings;
  }
}

TEST(MonitorSer, AChannelWithoutAFitResultGetsALogLineAndNoTableLine) {
  // Channel 0 holds three charges (-10, -20, -30): three filled bins are too
  // few for the seven parameters, so the fit is refused. Channel 1 is flat:
  // no signal, reported with zeros as before.
  std::vector<std::string> products = {product("V1495", {trigger(2)})};
  for (int e = 1; e <= 3; ++e) {
    std::vector<uint16_t> head(62, 100);
    head[60] = static_cast<uint16_t>(100 - 10 * e);  // inside the window [55, 65)
    products.push_back(
        product("V1720", {digitizer(0, 0, head, 100, 250), digitizer(0, 1, {}, 100, 250)}, {e}));
  }
  ScratchDir dir;
  JobResult const r =
      run(dir, serJob(events(3), {producer("daq", products)}, "start_us: 0.02 stop_us: 0.06"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> const lines = fitLines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "1 0 0 0 0 0 0 0 0 "), 1) << r.out;
  for (std::string const& line : lines)
    EXPECT_NE(line.rfind("0 ", 0), 0u) << "channel 0 has a line: " << line;
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_EQ(lines.size(), 2u + 39) << "the header lines and channels 1 to 39" << r.out;
  EXPECT_EQ(
      count(r.err,
            "MonitorSer: channel 0 has no fit result: 3 filled bins are too few for a fit of 7 "
            "parameters"),
      1u)
      << r.err;
  EXPECT_EQ(count(r.err, "has no fit result"), 1u) << r.err;
}

// The result lines of a fit table: channel → the eight numbers.
std::map<int, std::vector<double>> results(std::string const& out) {
  std::map<int, std::vector<double>> r;
  std::istringstream is(out.substr(out.find("Pexp\n") + 5));
  for (std::string line; std::getline(is, line) && !line.empty() && std::isdigit(line[0]);) {
    std::istringstream ls(line);
    int ch = 0;
    ls >> ch;
    for (double v; ls >> v;) r[ch].push_back(v);
  }
  return r;
}

TEST(MonitorSer, FitOfSimulatedLaserEventsRecoversTheGainAndMeanPhotoelectrons) {
  // Pulses of 30 ± 9 counts with the shape (t/tau) e^(1 - t/tau), tau = 1
  // sample, cut at 8 samples, hold 30 × 2.71 = 81.3 counts × samples on
  // average: the simulated gain. 0.1 to 0.16 µs holds the whole pulse, 31
  // samples after the trigger, and keeps the pedestal within the fit's limits.
  double const gain = 30 * std::exp(1.0) * (1 - 9 * std::exp(-8.0));
  double const mean_pe = 0.5;
  ScratchDir dir;
  std::string const job =
      "process_name: SerSim\nservices: { scheduler: { progressEvery: 0 } }\n"
      "source: { module_type: TarnDetectorSim numberEvents: 3000 trigger_mix: { laser: 3 random: 1 "
      "} "
      "laser_mean_pe: 0.5 spe_amplitude: 30 spe_amplitude_sd: 9 noise_sd: 1.5 }\n"
      "physics: { analyzers: { ser: { module_type: MonitorSer start_us: 0.1 stop_us: 0.16 "
      "laser_only: true } }\n"
      " e1: [ser]\n end_paths: [e1] }\n";
  JobResult const r = run(dir, job);
  ASSERT_EQ(r.status, 0) << r.err;
  auto const fits = results(r.out);
  ASSERT_EQ(fits.size(), 40u) << r.out;
  double gains = 0, lambdas = 0;
  for (auto const& [ch, v] : fits) {
    ASSERT_EQ(v.size(), 8u) << ch;
    EXPECT_GT(v[0], 0.55) << ch;  // chi2 / NDF: the lowest of 40 channels lies near 0.6
    EXPECT_LT(v[0], 2) << ch;
    EXPECT_NEAR(v[1], mean_pe, 0.15 * mean_pe) << ch;
    EXPECT_NEAR(v[4], gain, 0.07 * gain) << ch;
    gains += v[4] / 40;
    lambdas += v[1] / 40;
  }
  EXPECT_NEAR(gains, gain, 0.02 * gain);
  EXPECT_NEAR(lambdas, mean_pe, 0.06 * mean_pe);  // a few per cent low, as in the drawn spectra
}

// ---------------------------------------------------------------- canvases

// A job run with the live display on a free port and held open at its end
// (RootApplication with dont_quit), whose canvases are read back over HTTP.
class DisplayJob {
 public:
  // Starts build/bin/art on the job text in dir and waits for the display's
  // address and for the end of the run: the fit table's header, and the
  // display's refresh of every canvas that follows every module's end of run.
  DisplayJob(ScratchDir const& dir, std::string const& job) : dir_(dir) {
    std::string const program = std::string(TARN_BIN_DIR) + "/art";
    std::string const jobFile = dir.write("job.fcl", job);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      unsetenv("TARNDAQ_PLUGIN_PATH");
      unsetenv("TARNDAQ_BATCH");
      setenv("TARNDAQ_DISPLAY_PORT", "0", 1);
      if (!freopen(".art.stdout", "w", stdout) || !freopen(".art.stderr", "w", stderr)) _exit(126);
      execl(program.c_str(), program.c_str(), "-c", jobFile.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::smatch m;
    std::string out;
    std::regex const address("display: http://127.0.0.1:([0-9]+)/");
    auto const ended = [&] {
      return out.find("Pexp") != std::string::npos &&
             err().find(": display refreshed (") != std::string::npos;
    };
    for (int i = 0; i < 600 && (m.empty() || !ended()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      out = arttest::readFile(dir.file(".art.stdout"));
      std::regex_search(out, m, address);
    }
    if (!m.empty() && ended())
      client_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(m[1]));
  }
  DisplayJob(DisplayJob const&) = delete;
  DisplayJob& operator=(DisplayJob const&) = delete;
  ~DisplayJob() { finish(); }

  // Whether the display came up and the run ended.
  bool ready() const { return client_ != nullptr; }
  // The canvas list of the display (version, canvases: id, name, version).
  nlohmann::json list() { return get("/api/canvases"); }
  // The canvas named `name` in ROOT's JSON form, or null.
  nlohmann::json canvas(std::string const& name) {
    auto const all = list();
    for (auto const& entry : all["canvases"])
      if (entry["name"] == name)
        return get("/api/canvas/" + std::to_string(entry["id"].get<int>()));
    return nullptr;
  }
  // Quits the display and returns the job's exit status (-1 when it had to be killed).
  int finish() {
    if (pid_ <= 0) return status_;
    if (client_) client_->Post("/api/quit", "{}", "application/json");
    int status = 0;
    for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) != pid_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL), waitpid(pid_, &status, 0);
      status_ = -1;
    } else {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_ = -1;
    return status_;
  }
  std::string err() const { return arttest::readFile(dir_.file(".art.stderr")); }

 private:
  nlohmann::json get(std::string const& path) {
    if (!client_) return nullptr;
    auto res = client_->Get(path);
    return res && res->status == 200 ? nlohmann::json::parse(res->body) : nlohmann::json();
  }

  ScratchDir const& dir_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::unique_ptr<httplib::Client> client_;
};

// The names of the objects drawn on a pad (sub-pads not included).
std::vector<std::string> drawn(nlohmann::json const& pad) {
  std::vector<std::string> names;
  for (auto const& o : pad["fPrimitives"]["arr"])
    if (o["_typename"] != "TPad") names.push_back(o.value("fName", ""));
  return names;
}

// A display job over `n` events of a laser trigger with channel 7 and a flat
// channel 7 on board 0.
std::string flatDisplayJob(int n, std::string const& settings) {
  return serJob(events(n),
                {producer("daq", {product("V1495", {trigger(2, {7})}),
                                  product("V1720", {digitizer(0, 7, {}, 100, 250)})})},
                "start_us: 0.02 stop_us: 0.06 " + settings, true);
}

TEST(MonitorSer, DrawsTheSpectraColumnByColumnOnLogarithmicPadsAndTheOccupancy) {
  struct Case {
    char const* settings;
    std::map<std::string, std::map<int, std::string>>
        canvases;  // name → pad (0: the canvas) → histogram
  };
  Case const cases[] = {
      {"",
       {{"ch0", {{1, "Ser0"}, {5, "Ser1"}, {2, "Ser5"}, {20, "Ser19"}}},
        {"ch1", {{1, "Ser20"}, {2, "Ser25"}, {20, "Ser39"}}},
        {"laser occupancy", {{0, "occupancy"}}}}},
      {"single_channel: 7", {{"ch0", {{0, "Ser7"}}}}},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    DisplayJob job(dir, flatDisplayJob(3, c.settings));
    ASSERT_TRUE(job.ready()) << c.settings << "\n" << job.err();
    EXPECT_EQ(job.list()["canvases"].size(), c.canvases.size()) << c.settings;
    for (auto const& [name, pads] : c.canvases) {
      auto const canvas = job.canvas(name);
      ASSERT_TRUE(canvas.is_object()) << c.settings << " " << name;
      std::map<int, nlohmann::json> sub;
      for (auto const& o : canvas["fPrimitives"]["arr"])
        if (o["_typename"] == "TPad") sub[o["fNumber"].get<int>()] = o;
      if (pads.begin()->first != 0) {
        EXPECT_EQ(sub.size(), 20u) << name;
        for (auto const& [n, pad] : sub) {
          EXPECT_EQ(pad["fLogy"], 1) << name << " pad " << n;
          EXPECT_EQ(pad["fGridx"], true) << name << " pad " << n;
        }
      }
      for (auto const& [n, hist] : pads) {
        nlohmann::json const& where = n == 0 ? canvas : sub[n];
        auto const names = drawn(where);
        EXPECT_NE(std::find(names.begin(), names.end(), hist), names.end()) << name << " pad " << n;
        if (hist == "occupancy") continue;
        // The pad carries its channel's label and the charge axis its unit.
        std::string const label = "Ch " + hist.substr(3);
        bool labelled = false;
        for (auto const& o : where["fPrimitives"]["arr"]) {
          if (o["_typename"] == "TLegend")
            labelled |= o["fPrimitives"]["arr"][0]["fLabel"] == label;
          if (o["fName"] == hist)
            EXPECT_EQ(o["fXaxis"]["fTitle"], "charge [ADC counts #times samples]") << hist;
        }
        EXPECT_TRUE(labelled) << name << " pad " << n << " has no label " << label;
      }
    }
    EXPECT_EQ(job.finish(), 0) << c.settings << "\n" << job.err();
  }
}

TEST(MonitorSer, RefreshesTheDisplayWhenTheEntriesReachAMultipleOfThePrescale) {
  // Every publication of a canvas advances the display's version. Against a
  // run that refreshes once, at its last event (prescale = events), the
  // versions differ by the further refreshes of the spectrum canvases (and
  // the occupancy canvas, refreshed with them).
  int const events = 12;
  auto version = [&](std::string const& settings) {
    ScratchDir dir;
    DisplayJob job(dir, flatDisplayJob(events, settings));
    EXPECT_TRUE(job.ready()) << settings << "\n" << job.err();
    int const v = job.list().value("version", -1000);
    EXPECT_EQ(job.finish(), 0) << settings << "\n" << job.err();
    return v;
  };
  for (char const* mode : {"single_channel: 7 ", ""}) {
    int const once = version(std::string(mode) + "prescale: " + std::to_string(events));
    int const canvases = *mode ? 1 : 3;
    for (int prescale : {1, 3, 4, 5}) {
      EXPECT_EQ(version(std::string(mode) + "prescale: " + std::to_string(prescale)) - once,
                canvases * (events / prescale - 1))
          << mode << "prescale " << prescale;
    }
  }
}

}  // namespace
