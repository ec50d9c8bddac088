// MonitorBaseline, MonitorSpectrum and MonitorTrigger over two runs in one
// job: each run starts with new canvases and empty histograms, the trigger
// monitor takes a new time origin, and the spectrum monitor's line about
// windows outside the record comes once per run.
#include "MonitorDisplay_test.hh"

#include "TFile.h"
#include "TH1F.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mondisplay;

TEST(MonitorRuns, EveryRunStartsAfresh) {
  constexpr int kTpc = 7, kLaser = 2;
  std::string const md = "sample_rate_MHz: 100 record_length: 100 post_trigger: 80";
  long long const times[] = {1000, 1045, 5000, 5045};  // run 2 starts 4000 s later
  int const types[] = {kTpc, kLaser, kTpc, kLaser};
  Events ev;
  for (unsigned e = 1; e <= 4; ++e) {
    uint64_t const seq = e == 4 ? 50 : e;  // the last event refreshes the trigger page
    ev.add(e, "daq", "V1495", {trigger(types[e - 1], seq, times[e - 1])});
    ev.add(e, "daq", "V1720", {digitizer(0, {{0, std::vector<uint16_t>(100, 1000)}}, 0, md)});
    ev.inRun(e, e <= 2 ? 1 : 2);
  }
  ScratchDir dir;
  std::string text =
      ev.job({{"base", "module_type: MonitorBaseline"},
              {"spec", "module_type: MonitorSpectrum prescale: 1000 start_us: -0.15 stop_us: 0.1"},
              {"trig", "module_type: MonitorTrigger"}});
  text.replace(text.find("services: { "), 12,
               "services: { TFileService: { fileName: \"h.root\" } ");
  Shown const r = runShown(dir, text, 4);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(occurrences(r.err, "reach outside its record"), 2u) << r.err;
  ASSERT_EQ(r.canvases.count("Baseline"), 1u);
  EXPECT_EQ(histogram(pad(r.canvases.at("Baseline"), 1), "mean")["fEntries"], 2)
      << "run 2's events only";
  EXPECT_EQ(histogram(r.canvases.at("Spectrum"), "simple_spectrum")["fEntries"], 2)
      << "run 2's events only";
  for (json const& h : drawn(pad(r.canvases.at("TriggerRate"), 1))) {
    EXPECT_EQ(h["fXaxis"]["fNbins"], 20) << "the origin is run 2's first trigger";
    bool const laser = h["fLineColor"] == 4;
    EXPECT_EQ(h["fEntries"], laser ? 1 : 0);
    EXPECT_NEAR(content(h, 2), laser ? 1.0 / 30 : 0, 1e-7);
  }
  // The histogram file keeps each run's histograms, one cycle per run, in
  // the directory of the module's label.
  TFile f(dir.file("h.root").c_str());
  ASSERT_FALSE(f.IsZombie());
  for (std::string const name : {"base/mean", "base/sigma", "spec/simple_spectrum",
                                 "trig/TriggerRate_laser", "trig/Channels"}) {
    for (int cycle = 1; cycle <= 2; ++cycle) {
      std::unique_ptr<TObject> h(f.Get((name + ";" + std::to_string(cycle)).c_str()));
      EXPECT_TRUE(h) << name << " of run " << cycle;
    }
    EXPECT_EQ(std::unique_ptr<TObject>(f.Get((name + ";3").c_str())), nullptr) << name;
  }
  std::unique_ptr<TObject> laser1(f.Get("trig/TriggerRate_laser;1"));
  auto const* h1 = dynamic_cast<TH1F const*>(laser1.get());
  ASSERT_NE(h1, nullptr);
  EXPECT_EQ(h1->GetEntries(), 1) << "run 1's laser trigger";
  EXPECT_NEAR(h1->GetBinContent(2), 1.0 / 30, 1e-7);
}

}  // namespace
