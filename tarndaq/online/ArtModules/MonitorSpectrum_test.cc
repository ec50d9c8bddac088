// MonitorSpectrum in art jobs with hand-made fragments, read back from the
// live display: the binning from "range", the charge of windows and
// baselines over the normal channels, the refresh rule, windows outside the
// record and the refused settings.
#include "MonitorDisplay_test.hh"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace mondisplay;

// 100 samples per channel at 100 MHz with the trigger at sample 20: with
// start_us 0.05 and stop_us 0.1 the window is [25, 30) and the baseline [20, 25).
std::string const kSmallRecord = "sample_rate_MHz: 100 record_length: 100 post_trigger: 80";
// The blank at the end matters: tests append further keys straight onto this string, and without
// it the last number would run into the next key.
std::string const kMonitor = "module_type: MonitorSpectrum start_us: 0.05 stop_us: 0.1 ";

// A flat record of n samples at 1000 with `delta` added over [from, to).
std::vector<uint16_t> record(std::size_t n = 100, std::size_t from = 0, std::size_t to = 0,
                             int delta = 0) {
  // With the default arguments the loop below does nothing, so the record stays flat and any two
  // equally long windows over it cancel to a charge of 0.
  std::vector<uint16_t> v(n, 1000);
  // The cast wraps if 1000 + delta leaves the range 0 to 65535, so delta must not go below -1000.
  for (std::size_t i = from; i < to; ++i) v[i] = static_cast<uint16_t>(1000 + delta);
  return v;
}

json spectrum(Shown const& r) {
  return histogram(r.canvases.at("Spectrum"), "simple_spectrum");
}

// Covers the three accepted lengths of "range": none, two and three values. The flat record gives
// a charge of 0, which is still filled as one entry.
TEST(MonitorSpectrum, BinsTheSpectrumAsRangeSays) {
  struct Case {
    std::string range;
    int bins;
    double lo, hi;
  };
  for (Case const& c : {Case{"", 500, -100, 5000}, Case{"range: [0, 1000]", 500, 0, 1000},
                        Case{"range: [0, 1000, 100]", 100, 0, 1000}}) {
    ScratchDir dir;
    Events ev;  // one event: the canvas is first refreshed after an entry
    ev.add(1, "daq", "V1720", {digitizer(0, {{0, record()}}, 1, kSmallRecord)});
    Shown const r = runShown(dir, ev.job({{"spec", kMonitor + c.range}}), 1);
    ASSERT_EQ(r.status, 0) << c.range << "\n" << r.err;
    // An assertion that ends the test here, because the at() calls below would throw if the page
    // were absent.
    ASSERT_EQ(r.canvases.count("Spectrum"), 1u) << c.range;
    EXPECT_EQ(r.canvases.at("Spectrum")["fTitle"], "");
    json const h = spectrum(r);
    EXPECT_EQ(h["_typename"], "TH1F");
    EXPECT_EQ(h["fTitle"], "simple spectrum");
    EXPECT_EQ(h["_drawopt"], "");
    EXPECT_EQ(h["fXaxis"]["fNbins"], c.bins) << c.range;
    EXPECT_EQ(h["fXaxis"]["fXmin"], c.lo) << c.range;
    EXPECT_EQ(h["fXaxis"]["fXmax"], c.hi) << c.range;
    EXPECT_EQ(h["fEntries"], 1);
  }
}

// Each case fills one event and looks for a single count in the bin of the expected charge. The
// charge is baseline sum minus signal sum: a pulse of -10 over [25, 30) gives 5 × 1000 - 5 × 990 =
// 50.
TEST(MonitorSpectrum, FillsTheNegatedSignalMinusBaselineOfTheNormalChannels) {
  struct Case {
    char const* what;
    std::string label;  // producer of the V1720 product
    std::vector<std::string> fragments;
    double charge;
  };
  // The 10000-sample record of 250 MHz boards with the trigger at 20% puts
  // start_us 0.1 and stop_us 0.3 at [2025, 2075), the baseline at [1975, 2025).
  std::string const long_record = "sample_rate_MHz: 250 record_length: 10000 post_trigger: 80";
  std::vector<uint16_t> wide = record(10000, 2025, 2075, -10);
  // The zeros catch windows that are shifted. One sample later, the baseline would sum to 49 ×
  // 1000 + 990 = 49990 and the signal to 49 × 990 + 0 = 48510, giving 1480 instead of 500.
  wide[1974] = wide[2075] = 0;  // just outside both windows
  // Global channels are board × 8 + channel, so board 4 with channels 6 and 7 gives the excluded
  // 38 and 39. The two boards add up as 5 × 10 + 3 × 20 = 110. A dip in the baseline makes the
  // charge negative, which is why the axis below must reach under zero.
  Case const cases[] = {
      {"flat channels", "daq", {digitizer(0, {{0, record()}, {1, record()}}, 1, kSmallRecord)}, 0},
      {"a pulse of -10 over 5 samples",
       "daq",
       {digitizer(0, {{3, record(100, 25, 30, -10)}}, 1, kSmallRecord)},
       50},
      {"the pulse in channel 38",
       "daq",
       {digitizer(4, {{6, record(100, 25, 30, -10)}}, 1, kSmallRecord)},
       0},
      {"the pulse in channel 39",
       "daq",
       {digitizer(4, {{7, record(100, 25, 30, -10)}}, 1, kSmallRecord)},
       0},
      {"pulses on two boards",
       "daq",
       {digitizer(0, {{0, record(100, 25, 30, -10)}}, 1, kSmallRecord),
        digitizer(1, {{1, record(100, 26, 29, -20)}}, 1, kSmallRecord)},
       110},
      {"a dip in the baseline window",
       "daq",
       {digitizer(0, {{0, record(100, 20, 25, -10)}}, 1, kSmallRecord)},
       -50},
      {"samples just outside the windows",
       "daq",
       {digitizer(0, {{0, record(100, 19, 20, -500)}, {1, record(100, 30, 31, -500)}}, 1,
                  kSmallRecord)},
       0},
      {"no metadata", "daq", {digitizer(0, {{0, record(100, 25, 30, -10)}}, 1)}, 0},
      {"the decompressed product",
       "unhuffV1720",
       {digitizer(0, {{2, record(100, 25, 30, -7)}}, 1, kSmallRecord)},
       35},
  };
  // Bins one unit wide centred on the integers.
  std::string const settings = "range: [-100.5, 999.5, 1100] ";
  for (Case const& c : cases) {
    ScratchDir dir;
    Events ev;
    ev.add(1, c.label, "V1720", c.fragments);
    Shown const r = runShown(dir, ev.job({{"spec", kMonitor + settings}}), 1);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    json const h = spectrum(r);
    // The case without metadata also expects one entry: its fragment adds nothing, but the event
    // is still filled, with a total of 0.
    EXPECT_EQ(h["fEntries"], 1) << c.what;
    // Bin 1 is centred on -100, so a charge of 0 belongs in bin 101 and 110 in bin 211.
    EXPECT_EQ(content(h, binOf(h["fXaxis"], c.charge)), 1) << c.what;
  }
  // The long record runs as a job of its own because it needs other start_us and stop_us values
  // than kMonitor holds.
  ScratchDir dir;
  Events ev;
  ev.add(1, "daq", "V1720", {digitizer(0, {{5, wide}}, 1, long_record)});
  Shown const r = runShown(
      dir,
      ev.job({{"spec", "module_type: MonitorSpectrum start_us: 0.1 stop_us: 0.3 " + settings}}), 1);
  ASSERT_EQ(r.status, 0) << r.err;
  json const h = spectrum(r);
  EXPECT_EQ(content(h, binOf(h["fXaxis"], 500)), 1) << "10000 samples: 50 samples of -10";
}

// With prescale 3, analyze does not refresh at entries 3 and 6. Six events therefore end on an
// entry without a refresh, seven and two on an entry with one; the final page must hold the full
// count in all three cases.
TEST(MonitorSpectrum, LeavesTheDisplayAsItWasAtEveryPrescaleThEntry) {
  struct Case {
    unsigned events;
    double shown;  // entries on the page
  };
  // The end of the run refreshes the page: every entry is shown.
  for (Case const c : {Case{6, 6}, Case{7, 7}, Case{2, 2}}) {
    ScratchDir dir;
    Events ev;
    for (unsigned e = 1; e <= c.events; ++e)
      ev.add(e, "daq", "V1720", {digitizer(0, {{0, record()}}, e, kSmallRecord)});
    Shown const r = runShown(dir, ev.job({{"spec", kMonitor + "prescale: 3"}}), c.events);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(spectrum(r)["fEntries"], c.shown) << c.events << " events";
  }
}

// Two channels in three events give six occasions to report, yet one line is expected, since the
// module remembers within a run that it has reported.
TEST(MonitorSpectrum, SkipsChannelsWhoseWindowsLeaveTheRecordWithOneLinePerRun) {
  struct Case {
    char const* what;
    std::string window;
  };
  // In the last case start is 20 + 10 = 30 and stop is 20 + 5 = 25; both lie inside the record, so
  // it is the negative length of -5 that rules the window out.
  Case const cases[] = {
      {"baseline before the record", "start_us: -0.15 stop_us: 0.1"},  // [-20, 30)
      {"window past the record", "start_us: 0.5 stop_us: 0.9"},        // [30, 110)
      {"stop before start", "start_us: 0.1 stop_us: 0.05"},
  };
  for (Case const& c : cases) {
    ScratchDir dir;
    Events ev;
    for (unsigned e = 1; e <= 3; ++e)
      ev.add(e, "daq", "V1720",
             {digitizer(0, {{0, record(100, 0, 100, -3)}, {1, record()}}, e, kSmallRecord)});
    Shown const r = runShown(
        dir, ev.job({{"spec", "module_type: MonitorSpectrum prescale: 1000 " + c.window}}), 3);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(occurrences(r.err, "reach outside its record of 100 samples per channel"), 1u)
        << c.what << "\n"
        << r.err;
    json const h = spectrum(r);
    EXPECT_EQ(h["fEntries"], 3) << c.what;
    // Skipping the channels does not skip the event, so three totals of 0 are filled. On the
    // default axis, with bins 10.2 wide from -100, they share bin 10.
    EXPECT_EQ(content(h, binOf(h["fXaxis"], 0)), 3) << c.what;
  }
}

// The constructor throws on these settings, so the job must end with a non-zero status before any
// event is analysed.
TEST(MonitorSpectrum, RefusesSettingsItCannotHonour) {
  struct Case {
    std::string settings;
    std::string message;
  };
  // A prescale of 0 would be a division by zero in analyze's modulo, and a bin count of 0.5 would
  // truncate to 0 bins in beginRun.
  Case const cases[] = {
      {"prescale: 0", "\"prescale\" is 0; it must be at least 1"},
      {"range: [5]", "\"range\" holds 1 values"},
      {"range: [0, 1, 2, 3]", "\"range\" holds 4 values"},
      {"range: [10, 0]", "must be finite with the lower edge below the upper"},
      {"range: [0, 10, 0.5]", "bin count 0.5 must be from 1 to 10000000"},
  };
  for (Case const& c : cases) {
    ScratchDir dir;
    Events ev;
    ev.atLeast(1);
    Shown const r = runShown(dir, ev.job({{"spec", kMonitor + c.settings}}), 1);
    EXPECT_NE(r.status, 0) << c.settings;
    // "spec" is the module's label in the job, which tells the user which configured instance was
    // refused.
    EXPECT_NE(r.err.find("MonitorSpectrum spec: "), std::string::npos) << c.settings << "\n"
                                                                       << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.settings << "\n" << r.err;
  }
  ScratchDir dir;
  Events ev;
  ev.atLeast(1);
  Shown const r =
      runShown(dir, ev.job({{"spec", "module_type: MonitorSpectrum start_us: 0.1"}}), 1);
  EXPECT_NE(r.status, 0) << "stop_us is required";
  // Just the key's name is looked for: the missing value is raised while the members are
  // initialised, before checkConfiguration can put its "MonitorSpectrum spec: " prefix in front.
  EXPECT_NE(r.err.find("stop_us"), std::string::npos) << r.err;
}

}  // namespace
