// TarnTriggerTypeFilter in art jobs: a monitor behind it (SelectEvents of
// its trigger path) sees only the chosen trigger types; events without a
// usable trigger fragment are rejected; bad lists are refused.
#include "MonitorDisplay_test.hh"

#include "TFile.h"
#include "TH1.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mondisplay;

constexpr int kLaser = 2, kRandom = 5, kTpc = 7;

// Six events: laser, random, tpc, random, a trigger fragment too short for
// its record, and no trigger product; each with one V1720 board whose
// channel 0 holds a charge of -(10 x event) in MonitorSer's window. The
// filter "f" takes `settings`; MonitorSer sits behind it.
arttest::JobResult runFiltered(ScratchDir const& dir, std::string const& settings) {
  std::string const md = "sample_rate_MHz: 100 record_length: 100 post_trigger: 80";
  int const types[] = {kLaser, kRandom, kTpc, kRandom};
  Events ev;
  for (unsigned e = 1; e <= 6; ++e) {
    if (e <= 4) ev.add(e, "daq", "V1495", {trigger(types[e - 1], e)});
    if (e == 5) ev.add(e, "daq", "V1495", {"{ sequence_id: 5 words: [0, 0x5000] }"});
    std::vector<uint16_t> samples(100, 1000);
    samples[35] = static_cast<uint16_t>(1000 - 10 * e);  // inside [30, 40)
    ev.add(e, "daq", "V1720", {digitizer(0, {{0, samples}}, e, md)});
  }
  std::string text =
      ev.job({{"ser",
               "module_type: MonitorSer start_us: 0.1 stop_us: 0.2 single_channel: 0 hists_file: "
               "\"ser.root\" SelectEvents: [p2]"}});
  text.replace(text.find("app: {"), text.find('\n', text.find("app: {")) - text.find("app: {"), "");
  text.replace(text.find("[app, "), 6, "[");
  text.replace(
      text.find(" analyzers: {"), 0,
      " filters: { f: { module_type: TarnTriggerTypeFilter " + settings + " } }\n p2: [daq, f]\n");
  text.replace(text.find("trigger_paths: [p1]"), 19, "trigger_paths: [p1, p2]");
  return arttest::runArt(dir, {"-c", dir.write("job.fcl", text)}, {{"TARNDAQ_BATCH", "1"}});
}

TEST(TarnTriggerTypeFilter, AMonitorBehindItSeesOnlyTheChosenTriggerTypes) {
  struct Case {
    char const* settings;
    std::vector<double> charges;  // what MonitorSer filled
  };
  Case const cases[] = {
      {"trigger_types: [\"random\"]", {-20, -40}},
      {"trigger_types: [\"laser\", \"tpc\"]", {-10, -30}},
      {"trigger_types: [\"pulser\"]", {}},
  };
  for (Case const& c : cases) {
    ScratchDir dir;
    arttest::JobResult const r = runFiltered(dir, c.settings);
    ASSERT_EQ(r.status, 0) << c.settings << "\n" << r.err;
    EXPECT_EQ(
        occurrences(
            r.err, "TarnTriggerTypeFilter: V1495 fragment 0 (sequence ID 5) skipped: payload of 2"),
        1u)
        << c.settings << "\n"
        << r.err;
    TFile file(dir.file("ser.root").c_str());
    std::unique_ptr<TObject> read(file.Get("Ser0"));  // the caller owns it
    auto* h = dynamic_cast<TH1*>(read.get());
    ASSERT_NE(h, nullptr) << c.settings;
    EXPECT_EQ(h->GetEntries(), c.charges.size()) << c.settings;
    for (double q : c.charges)
      EXPECT_EQ(h->GetBinContent(h->FindBin(q)), 1) << c.settings << " charge " << q;
  }
}

TEST(TarnTriggerTypeFilter, RefusesAnEmptyListAndUnknownNames) {
  struct Case {
    char const* settings;
    char const* message;
  };
  Case const cases[] = {
      {"trigger_types: []", "\"trigger_types\" is empty"},
      {"trigger_types: [\"random\", \"cosmic\"]", "names \"cosmic\", which is not one of"},
      {"", "trigger_types"},
  };
  for (Case const& c : cases) {
    ScratchDir dir;
    arttest::JobResult const r = runFiltered(dir, c.settings);
    EXPECT_NE(r.status, 0) << c.settings;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.settings << "\n" << r.err;
  }
}

}  // namespace
