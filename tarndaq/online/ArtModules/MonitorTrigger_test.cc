// MonitorTrigger in art jobs with hand-made trigger fragments, read back from
// the live display: the histograms as drawn at run start, rates per trigger
// type in 30 s bins from the run's first trigger, TPC channel occupancy, the
// doubling of the time axis, the refresh rule, and the events it ignores.
#include "MonitorDisplay_test.hh"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace mondisplay;

constexpr int kLaser = 2, kExternal = 3, kPulser = 4, kRandom = 5, kTpc = 7, kVetoLs = 8;
constexpr double kRate = 1.0 / 30;  // one trigger in a 30 s bin, in Hz
std::string const kMonitor = "module_type: MonitorTrigger";

// A job whose event i (from 1) gets the i-th trigger fragment.
Shown run(ScratchDir const& dir, std::vector<std::string> const& triggers) {
  Events ev;
  for (std::size_t i = 0; i < triggers.size(); ++i) ev.add(i + 1, "daq", "V1495", {triggers[i]});
  return runShown(dir, ev.job({{"trig", kMonitor}}), ev.count());
}

// The rate histograms on pad 1, in drawing order.
std::vector<json> rates(Shown const& r) {
  return drawn(pad(r.canvases.at("TriggerRate"), 1));
}

// The rate histogram drawn with line colour `colour`.
json rate(Shown const& r, int colour) {
  for (json const& h : rates(r))
    if (h["fLineColor"] == colour) return h;
  throw std::runtime_error("no rate histogram of colour " + std::to_string(colour));
}

// Line colours of the trigger types.
constexpr int kTpcColour = 1, kPulserColour = 2, kRandomColour = 3, kLaserColour = 4,
              kExternalColour = 5;

TEST(MonitorTrigger, DrawsFiveRateHistogramsAndTheOccupancyAtRunStart) {
  ScratchDir dir;
  Shown const r =
      run(dir, {trigger(kTpc, 0, 1000, {7})});  // the first trigger only sets the origin
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.canvases.count("TriggerRate"), 1u);
  json const& canvas = r.canvases.at("TriggerRate");
  EXPECT_EQ(canvas["fTitle"], "");
  EXPECT_GT(pad(canvas, 1)["fYlowNDC"].get<double>(),
            pad(canvas, 2)["fYlowNDC"].get<double>());  // 1 column, 2 rows
  std::vector<json> const hists = rates(r);
  ASSERT_EQ(hists.size(), 5u);
  char const* const options[] = {"", "SAME", "SAME", "SAME", "SAME"};
  for (int i = 0; i < 5; ++i) {
    json const& h = hists[i];
    EXPECT_EQ(h["_typename"], "TH1F");
    EXPECT_EQ(h["fName"], "TriggerRate");
    EXPECT_EQ(h["fTitle"], "Trigger Rate [Hz] ");
    EXPECT_EQ(h["fLineColor"], i + 1) << "tpc, pulser, random, laser, external in this order";
    EXPECT_EQ(h["_drawopt"], options[i]);
    EXPECT_EQ(h["fXaxis"]["fNbins"], 20);
    EXPECT_EQ(h["fXaxis"]["fXmin"], 0);
    EXPECT_EQ(h["fXaxis"]["fXmax"], 600);
    EXPECT_NE(h["fBits"].get<unsigned>() & (1u << 11), 0u) << "axis extension bit";
    EXPECT_EQ(h["fEntries"], 0);
  }
  json const ch = histogram(pad(canvas, 2), "Channels");
  EXPECT_EQ(ch["_typename"], "TH1I");
  EXPECT_EQ(ch["fTitle"], "Channel Occupancy in Trigger");
  EXPECT_EQ(ch["_drawopt"], "");
  EXPECT_EQ(ch["fXaxis"]["fNbins"], 40);
  EXPECT_EQ(ch["fXaxis"]["fXmin"], -0.5);
  EXPECT_EQ(ch["fXaxis"]["fXmax"], 39.5);
  EXPECT_EQ(ch["fXaxis"]["fNdivisions"], 39);
  EXPECT_NE(ch["fBits"].get<unsigned>() & (1u << 9), 0u) << "statistics box off";
  EXPECT_EQ(ch["fEntries"], 0);
  // Axis titles with units, and a legend naming each line's trigger type.
  EXPECT_EQ(hists[0]["fXaxis"]["fTitle"], "time since the run's first trigger [s]");
  EXPECT_EQ(hists[0]["fYaxis"]["fTitle"], "rate [Hz]");
  EXPECT_EQ(ch["fXaxis"]["fTitle"], "global channel");
  std::vector<json> const legends = drawn(pad(canvas, 1), "TLegend");
  ASSERT_EQ(legends.size(), 1u);
  json const& entries = legends[0]["fPrimitives"]["arr"];
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0]["fOption"], "h");
  char const* const types[] = {"tpc", "pulser", "random", "laser", "external"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[i + 1]["fLabel"], types[i]);
    EXPECT_EQ(entries[i + 1]["fOption"], "l");
    EXPECT_EQ(entries[i + 1]["fLineColor"], hists[i]["fLineColor"]) << types[i];
  }
}

TEST(MonitorTrigger, CountsRatesPerTypeAndTpcChannelsAndRefreshesEveryFiftiethSequenceId) {
  ScratchDir dir;
  Shown const r =
      run(dir, {
                   trigger(kLaser, 1),                  // no metadata: ignored
                   trigger(kTpc, 2, 1000, {7}),         // the origin, not counted
                   trigger(kLaser, 3, 1045),            // 30-60 s
                   trigger(kTpc, 4, 1010, {0, 5, 39}),  // 0-30 s
                   trigger(kVetoLs, 5, 1100),           // no histogram
                   trigger(kExternal, 6, 1599),         // 570 s: the last bin, the axis doubles
                   trigger(kRandom, 50, 1020),          // refreshes the page
                   trigger(kLaser, 51, 1050),           // shown by the end-of-run refresh
               });
  ASSERT_EQ(r.status, 0) << r.err;
  struct Case {
    int colour;
    double at;     // seconds after the origin
    double shown;  // rate on the page
  };
  Case const cases[] = {{kLaserColour, 45, 2 * kRate}, {kTpcColour, 10, kRate},
                        {kRandomColour, 20, kRate},    {kExternalColour, 599, kRate},
                        {kPulserColour, 0, 0},         {kTpcColour, 0, kRate}};
  for (Case const& c : cases) {
    json const h = rate(r, c.colour);
    EXPECT_EQ(h["fXaxis"]["fNbins"], 40) << c.colour;
    EXPECT_EQ(h["fXaxis"]["fXmax"], 1200) << c.colour;
    EXPECT_NEAR(content(h, binOf(h["fXaxis"], c.at)), c.shown, 1e-7)
        << "colour " << c.colour << " at " << c.at;
    // The rate axes run to 1.2 times the largest rate.
    EXPECT_NEAR(h["fMaximum"].get<double>(), 1.2 * kRate, 1e-7);
    EXPECT_EQ(h["fMinimum"], 0);
  }
  json const ch = histogram(pad(r.canvases.at("TriggerRate"), 2), "Channels");
  for (int channel = 0; channel < 40; ++channel)
    EXPECT_EQ(content(ch, channel + 1), channel == 0 || channel == 5 || channel == 39 ? 1 : 0)
        << channel;
}

TEST(MonitorTrigger, DoublesEveryRateAxisKeepingThirtySecondBins) {
  struct Case {
    double dt;  // of the tpc trigger that extends
    int bins;
  };
  for (Case const c : {Case{570, 40}, Case{569, 20}, Case{5000, 320}}) {
    ScratchDir dir;
    Shown const r = run(
        dir, {trigger(kTpc, 1, 1000), trigger(kPulser, 2, 1040),
              trigger(kTpc, 3, 1000 + static_cast<long long>(c.dt)), trigger(kRandom, 50, 1001)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> const hists = rates(r);
    ASSERT_EQ(hists.size(), 5u);
    EXPECT_EQ(drawn(pad(r.canvases.at("TriggerRate"), 1), "TLegend").size(), 1u)
        << "the legend is drawn again over the rebuilt histograms";
    // Rebuilt histograms are drawn in ascending trigger type: laser, external,
    // pulser, random, tpc.
    int const order[] = {kLaserColour, kExternalColour, kPulserColour, kRandomColour, kTpcColour};
    for (int i = 0; i < 5; ++i) {
      json const& h = hists[i];
      EXPECT_EQ(h["fXaxis"]["fNbins"], c.bins) << c.dt;
      EXPECT_EQ(h["fXaxis"]["fXmax"], 30 * c.bins) << c.dt;
      EXPECT_EQ(h["fName"], "TriggerRate");
      if (c.bins > 20) {
        EXPECT_EQ(h["fLineColor"], order[i]) << c.dt;
        EXPECT_EQ(h["_drawopt"], i == 0 ? "" : "SAME") << c.dt;
      }
    }
    json const pulser = rate(r, kPulserColour), tpc = rate(r, kTpcColour);
    EXPECT_NEAR(content(pulser, 2), kRate, 1e-7)
        << c.dt << ": earlier contents stay in their time bins";
    EXPECT_NEAR(content(tpc, binOf(tpc["fXaxis"], c.dt)), kRate, 1e-7) << c.dt;
    EXPECT_NEAR(content(rate(r, kRandomColour), 1), kRate, 1e-7) << c.dt;
  }
}

TEST(MonitorTrigger, IgnoresWhatItCannotCount) {
  ScratchDir dir;
  Events ev;
  ev.add(1, "daq", "V1495", {trigger(kTpc, 1, 1000)});
  ev.add(2, "daq", "V1495", {trigger(kLaser, 2, 1040), trigger(kLaser, 2, 1040)});
  ev.add(3, "daq", "V1495", {trigger(kLaser, 3, 990)});  // before the origin
  ev.add(4, "daq", "V1495", {trigger(kLaser, 4, 980)});
  ev.add(5, "daq", "V1495",
         {"{ sequence_id: 5 words: [0, 0x2000] v1495_metadata: { tv_sec: 1050 } }"});
  ev.add(6, "daq", "V1720", {digitizer(0, {{0, {1, 2}}}, 6)});  // no trigger product
  ev.add(7, "daq", "V1495", {trigger(kRandom, 50, 1001)});
  Shown const r = runShown(dir, ev.job({{"trig", kMonitor}}), ev.count());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(occurrences(r.err, "MonitorTrigger: 2 fragment for V1495"), 1u) << r.err;
  EXPECT_EQ(occurrences(r.err, "after the run's first one cannot be shown"), 1u) << r.err;
  EXPECT_EQ(
      occurrences(r.err, "V1495 fragment 0 (sequence ID 5) skipped: payload of 2 32-bit words"), 1u)
      << r.err;
  EXPECT_EQ(rate(r, kLaserColour)["fEntries"], 0);
  EXPECT_EQ(rate(r, kRandomColour)["fEntries"], 1);
}

}  // namespace
