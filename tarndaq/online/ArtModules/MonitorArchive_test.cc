// The monitoring job keeps what the page showed: after a run of jobs/monitoring.fcl
// (batch mode, a histogram file configured), the job's histogram file, read
// back with TFile, holds every monitor's histograms and graphs of the run
// (each in the directory of its module's label), and the single-photoelectron fit results by
// channel agree with the fit table the job printed.
#include "ArtJob_test.hh"

#include "TFile.h"
#include "TGraph.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2F.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using arttest::ScratchDir;

constexpr int kEvents = 300;

// The fit table's lines after "FIT RESULTS: ": channel -> chi2/ndf, then the
// seven parameters.
std::map<int, std::vector<double>> fitTable(std::string const& out) {
  std::map<int, std::vector<double>> table;
  std::istringstream in(out.substr(std::min(out.find("FIT RESULTS: "), out.size())));
  std::string line;
  std::getline(in, line);  // FIT RESULTS:
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int ch = -1;
    std::vector<double> values;
    if (!(fields >> ch)) break;
    for (double v; fields >> v;) values.push_back(v);
    if (values.size() != 8) break;
    table[ch] = values;
  }
  return table;
}

template <class T>
std::unique_ptr<T> get(TFile& f, std::string const& name) {
  T* obj = nullptr;
  f.GetObject(name.c_str(), obj);
  return std::unique_ptr<T>(obj);
}

class MonitorArchive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    std::string const job = dir_->write("job.fcl",
                                        "#include \"monitoring.fcl\"\n"
                                        "services.TFileService: { fileName: \"hists.root\" }\n");
    result_ = new arttest::JobResult(
        arttest::runArt(*dir_, {"-c", job, "-n", std::to_string(kEvents)},
                        {{"TARNDAQ_BATCH", "1"}, {"FHICL_FILE_PATH", TARN_JOBS_DIR}}));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static arttest::JobResult* result_;
};

ScratchDir* MonitorArchive::dir_ = nullptr;
arttest::JobResult* MonitorArchive::result_ = nullptr;

TEST_F(MonitorArchive, HistogramFileHoldsEveryMonitorsObjects) {
  ASSERT_EQ(result_->status, 0) << result_->err;
  TFile f(dir_->file("hists.root").c_str());
  ASSERT_FALSE(f.IsZombie());
  // Filled during the run: every histogram and graph the page showed.
  for (std::string const name : {"mean", "sigma"}) {
    auto h = get<TH2F>(f, "baseline/" + name);
    ASSERT_TRUE(h) << name;
    EXPECT_GT(h->GetEntries(), 0) << name;
  }
  auto spectrum = get<TH1F>(f, "spectrum/simple_spectrum");
  ASSERT_TRUE(spectrum);
  EXPECT_EQ(spectrum->GetEntries(), kEvents);
  auto occupancy = get<TH1F>(f, "ser/occupancy");
  ASSERT_TRUE(occupancy);
  EXPECT_EQ(occupancy->GetBinContent(42), 0) << "scaled at the run end";
  EXPECT_GT(occupancy->GetBinContent(1), 0);
  EXPECT_LE(occupancy->GetBinContent(1), 1);
  double rates = 0;
  for (std::string const type : {"tpc", "pulser", "random", "laser", "external"}) {
    auto h = get<TH1F>(f, "trigger/TriggerRate_" + type);
    ASSERT_TRUE(h) << type;
    EXPECT_STREQ(h->GetTitle(), "Trigger Rate [Hz] ");
    rates += h->GetEntries();
  }
  EXPECT_EQ(rates, kEvents - 1) << "every trigger but the run's first";
  auto channels = get<TH1I>(f, "trigger/Channels");
  ASSERT_TRUE(channels);
  EXPECT_GT(channels->GetEntries(), 0);
  for (int lg = 0; lg < 40; ++lg) {
    auto ser = get<TH1I>(f, "ser/Ser" + std::to_string(lg));
    ASSERT_TRUE(ser) << lg;
    EXPECT_GT(ser->GetEntries(), 0) << lg;
    EXPECT_EQ(ser->GetTitle(), "Title " + std::to_string(lg));
    auto wf = get<TGraph>(f, "wfviewer/wf_ch" + std::to_string(lg));
    ASSERT_TRUE(wf) << lg;
    EXPECT_EQ(wf->GetN(), 2500) << lg;
  }
  for (std::string const name : {"wfviewer/wf_sum0", "wfviewer/wf_sum1", "powerspectrum/ps0"}) {
    auto g = get<TGraph>(f, name);
    ASSERT_TRUE(g) << name;
    EXPECT_GT(g->GetN(), 0) << name;
  }
  // The power spectrum holds the whole average in dBm/Hz (white noise of
  // 1.5 counts: about -131 dBm/Hz).
  auto ps = get<TGraph>(f, "powerspectrum/ps0");
  ASSERT_TRUE(ps);
  EXPECT_NEAR(ps->GetY()[ps->GetN() / 2], -131, 6);
}

TEST_F(MonitorArchive, FitResultsByChannelAgreeWithTheFitTable) {
  ASSERT_EQ(result_->status, 0) << result_->err;
  auto const table = fitTable(result_->out);
  ASSERT_FALSE(table.empty()) << result_->out;
  TFile f(dir_->file("hists.root").c_str());
  ASSERT_FALSE(f.IsZombie());
  char const* const names[] = {"chi2ndf", "lambda", "N", "sb", "mspe", "sspe", "tau", "Pexp"};
  for (int k = 0; k < 8; ++k) {
    auto h = get<TH1F>(f, std::string("ser/ser_fit_") + names[k]);
    ASSERT_TRUE(h) << names[k];
    ASSERT_EQ(h->GetNbinsX(), 40);
    for (int lg = 0; lg < 40; ++lg) {
      auto it = table.find(lg);
      double const expected = it == table.end() ? 0 : it->second[k];
      // The table prints six significant digits.
      EXPECT_NEAR(h->GetBinContent(lg + 1), expected, 1e-5 * std::fabs(expected) + 1e-9)
          << names[k] << " of channel " << lg;
      if (k > 0 && it != table.end() && it->second[0] > 0)
        EXPECT_GE(h->GetBinError(lg + 1), 0) << names[k] << " of channel " << lg;
    }
  }
  // Some channels were fitted (a fit with chi2/ndf above 0), so the
  // comparison above covered real results, not only zeros.
  int fitted = 0;
  for (auto const& [lg, values] : table) fitted += values[0] > 0;
  EXPECT_GT(fitted, 0) << result_->out;
}

}  // namespace
