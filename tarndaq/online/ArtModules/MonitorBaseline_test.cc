// MonitorBaseline in art jobs with hand-made fragments, read back from the
// live display: mean and sigma per global channel, the histograms and canvas
// as drawn, the refresh rule, the trigger selection, the decompressed-product
// fallback, skipped fragments and the refused prescale.
#include "MonitorDisplay_test.hh"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace mondisplay;

// kRandom has to equal V1495Fragment::random, which random_only compares the trigger type with;
// kLaser only has to differ from it.
constexpr int kRandom = 5, kLaser = 2;

std::vector<uint16_t> flat(uint16_t v, std::size_t n = 8) {
  return std::vector<uint16_t>(n, v);
}

// The trailing space separates the module type from the settings that the tests append directly to
// this string.
std::string const kMonitor = "module_type: MonitorBaseline ";

// One event carries four channels on three boards, numbered board * 8 + channel: 0 and 1 on board
// 0, 1 * 8 + 7 = 15 and 5 * 8 + 2 = 42. All fragments have sequence ID 0, a multiple of any
// prescale, so the canvas is refreshed after each of them.
TEST(MonitorBaseline, FillsMeanAndSigmaOfEveryChannelAgainstItsGlobalNumber) {
  ScratchDir dir;
  Events ev;
  ev.add(1, "daq", "V1495", {trigger(kRandom, 0)});
  ev.add(1, "daq", "V1720",
         {digitizer(0, {{0, flat(3500)}, {1, {3499, 3501, 3499, 3501, 3499, 3501, 3499, 3501}}}, 0),
          digitizer(1, {{7, {100, 200, 100, 200, 100, 200, 100, 200}}}, 0),
          digitizer(5, {{2, flat(1000)}}, 0)});
  Shown const r = runShown(dir, ev.job({{"base", kMonitor}}), ev.count());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.canvases.count("Baseline"), 1u) << r.err;
  json const& canvas = r.canvases.at("Baseline");
  EXPECT_EQ(canvas["fTitle"], "");
  json const& left = pad(canvas, 1);
  json const& right = pad(canvas, 2);
  EXPECT_LT(left["fXlowNDC"].get<double>(), right["fXlowNDC"].get<double>());  // 2 columns, 1 row
  EXPECT_EQ(left["fYlowNDC"], right["fYlowNDC"]);
  json const mean = histogram(left, "mean");
  json const sigma = histogram(right, "sigma");
  struct Axes {
    json const& h;
    char const* title;
    int ny;
    double yhi;
  };
  for (Axes const& a : {Axes{mean, "Mean", 4096, 4096}, Axes{sigma, "Sigma", 1024, 3}}) {
    EXPECT_EQ(a.h["_typename"], "TH2F");
    EXPECT_EQ(a.h["fTitle"], a.title);
    EXPECT_EQ(a.h["_drawopt"], "COL");
    // Bit 9 is ROOT's TH1::kNoStats, which SetStats(false) sets.
    EXPECT_NE(a.h["fBits"].get<unsigned>() & (1u << 9), 0u) << a.title << ": statistics box off";
    EXPECT_EQ(a.h["fXaxis"]["fNbins"], 40);
    EXPECT_EQ(a.h["fXaxis"]["fXmin"], 0);
    EXPECT_EQ(a.h["fXaxis"]["fXmax"], 40);
    EXPECT_EQ(a.h["fYaxis"]["fNbins"], a.ny);
    EXPECT_EQ(a.h["fYaxis"]["fXmin"], 0);
    EXPECT_EQ(a.h["fYaxis"]["fXmax"], a.yhi);
    // ROOT counts fills that land in overflow bins as entries, so channel 42 and the sigma of 50
    // are included in the 4.
    EXPECT_EQ(a.h["fEntries"], 4) << a.title;
  }
  struct Case {
    int lg;
    double mean, sigma;
  };
  // Board 5 channel 2 is global channel 42: the x overflow.
  for (Case const c : {Case{0, 3500, 0}, Case{1, 3500, 1}, Case{15, 150, 50}, Case{42, 1000, 0}}) {
    // Bin 1 starts at 0, so channel 15 is x bin 16 and a mean of 3500 is y bin 3501. The sigma
    // bins are 3/1024 wide, which puts a sigma of 1 in bin 342.
    int const x = binOf(mean["fXaxis"], c.lg);
    EXPECT_EQ(content(mean, x, binOf(mean["fYaxis"], c.mean)), 1) << "channel " << c.lg;
    EXPECT_EQ(content(sigma, x, binOf(sigma["fYaxis"], c.sigma)), 1) << "channel " << c.lg;
  }
  EXPECT_EQ(binOf(mean["fXaxis"], 42), 41);
  EXPECT_EQ(binOf(sigma["fYaxis"], 50), 1025);  // sigma 50 lies above the range
}

TEST(MonitorBaseline, RefreshesBySequenceIdAndSelectsEvents) {
  struct Case {
    char const* what;
    std::string settings;
    Events events;
    double shown;  // entries of "mean" on the page
    std::string log;
  };
  // Builds one event with a single present channel, so each event the monitor uses adds exactly
  // one entry to "mean". The label moves only the digitizer product; the trigger stays under
  // "daq".
  auto one = [](unsigned e, uint64_t seq, int type = kRandom, std::string const& label = "daq") {
    Events ev;
    return ev.add(e, "daq", "V1495", {trigger(type, seq)})
        .add(e, label, "V1720", {digitizer(0, {{0, flat(7)}}, seq)});
  };
  // Takes ev by value, so event lists such as noTrigger are extended without being changed.
  auto add = [](Events ev, unsigned e, uint64_t seq, int type = kRandom) {
    return ev.add(e, "daq", "V1495", {trigger(type, seq)})
        .add(e, "daq", "V1720", {digitizer(0, {{0, flat(7)}}, seq)});
  };
  // With prescale 100 only sequence ID 100 meets the monitor's own refresh rule; with prescale 50
  // both 100 and 150 do. Sequence ID 101 meets neither.
  Events const three = add(add(one(1, 100), 2, 101), 3, 150);
  Events noTrigger;
  noTrigger.add(1, "daq", "V1720", {digitizer(0, {{0, flat(7)}}, 0)});
  Events twoTriggers;
  twoTriggers.add(1, "daq", "V1495", {trigger(kRandom, 0), trigger(kRandom, 0)})
      .add(1, "daq", "V1720", {digitizer(0, {{0, flat(7)}}, 0)});
  // The first fragment's header claims an event_size of 40, more than its payload holds, so
  // digitizerUse rejects it. The monitor then goes on to board 1 in the same event, which gives
  // the one expected entry.
  Events badFragment;
  badFragment.add(1, "daq", "V1495", {trigger(kRandom, 0)})
      .add(1, "daq", "V1720",
           {"{ sequence_id: 0 words: [40, 1, 0, 0] samples: [7, 7] }",
            digitizer(1, {{0, flat(7)}}, 0)});
  Case const cases[] = {
      {"prescale 100: the end of the run shows all three", "", three, 3, ""},
      {"prescale 50: sequence ID 150 refreshes", "prescale: 50", three, 3, ""},
      {"random_only skips a laser event", "random_only: true", add(one(1, 0, kLaser), 2, 0), 1, ""},
      {"without random_only every event counts", "", add(one(1, 0, kLaser), 2, 0), 2, ""},
      {"no trigger product, nothing filled", "", add(noTrigger, 2, 0), 1, ""},
      {"two trigger fragments", "", add(twoTriggers, 2, 0), 1,
       "MonitorBaseline: 2 fragment for V1495"},
      {"decompressed product", "", one(1, 0, kRandom, "unhuffV1720"), 1, ""},
      {"a fragment shorter than its header claims is skipped", "", badFragment, 1,
       "V1720 fragment 0 (sequence ID 0) skipped: event_size 40"},
  };
  for (Case const& c : cases) {
    ScratchDir dir;
    Shown const r =
        runShown(dir, c.events.job({{"base", kMonitor + c.settings}}), c.events.count());
    // A failed ASSERT leaves the whole test, so the cases after it are not run.
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    ASSERT_EQ(r.canvases.count("Baseline"), 1u) << c.what;
    EXPECT_EQ(histogram(pad(r.canvases.at("Baseline"), 1), "mean")["fEntries"], c.shown) << c.what;
    if (!c.log.empty()) {
      EXPECT_EQ(occurrences(r.err, c.log), 1u) << c.what << "\n" << r.err;
    }
  }
}

// A prescale of 0 would make the modulo in analyze divide by zero, and -3 cast to uint64_t would
// become a huge divisor. The constructor throws on both, so the job fails before it reads an
// event.
TEST(MonitorBaseline, RefusesAPrescaleBelowOne) {
  for (char const* prescale : {"0", "-3"}) {
    ScratchDir dir;
    Events ev;
    ev.atLeast(1);
    Shown const r = runShown(dir, ev.job({{"base", kMonitor + "prescale: " + prescale}}), 1);
    EXPECT_NE(r.status, 0) << prescale;
    EXPECT_NE(r.err.find("MonitorBaseline base: \"prescale\" is " + std::string(prescale) +
                         "; it must be at least 1"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
