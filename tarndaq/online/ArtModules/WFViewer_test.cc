// WFViewer in art jobs (batch mode) with hand-made fragments from
// TarnTestFragments; TarnTestCanvasDump writes the canvases after every event,
// and the tests read back which graphs sit on which pads, their colours,
// points and ranges. The database cases run without the service, against an
// unreachable server, and against a private server of their own made by
// scripts/conditions-db.sh.
#include "ArtJob_test.hh"
#include "MonitorDisplay_test.hh"
#include "tarndaq/online/ArtModules/WFViewerLayout.hh"
#include "tarndaq/online/ArtServices/tarndb_interface.hh"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using arttest::JobResult;
using arttest::ScratchDir;
using json = nlohmann::json;

// A V1720 fragment for TarnTestFragments: board `board` with the given
// channels (channel → samples, all of one even length), sequence ID `seq`,
// and optional metadata (a "v172x_metadata" table body). `repeat` appends the
// samples that many times (for long records).
std::string fragment(int board, std::map<int, std::vector<uint16_t>> const& channels, uint64_t seq,
                     std::string const& metadata = "", unsigned repeat = 1) {
  // One list of samples serves the whole board: the map hands its channels over in ascending
  // order, so the samples of the lowest channel come first, matching the bits set in the mask. As
  // `repeat` applies to that whole list, the one test that uses it gives a single channel.
  uint32_t mask = 0;
  std::size_t count = 0;
  std::ostringstream samples;
  for (auto const& [ch, values] : channels) {
    mask |= 1u << ch;
    for (uint16_t v : values) samples << (count++ ? ", " : "") << v;
  }
  std::ostringstream out;
  // The first word is the event size in 32-bit words: four of header plus one for every two
  // samples. Two samples repeated 5000 times give 4 + 10000 / 2 = 5004. The second word holds the
  // channel mask in its low bits and the board from bit 27 up, so board 4 with channels 6 and 7
  // becomes 0x200000C0.
  out << "{ sequence_id: " << seq << " fragment_id: " << board << " words: ["
      << 4 + count * repeat / 2 << ", " << (mask | static_cast<uint32_t>(board) << 27) << ", "
      << seq << ", 0] samples: [" << samples.str() << "] repeat_samples: " << repeat;
  if (!metadata.empty()) out << " v172x_metadata: { " << metadata << " }";
  return out.str() + " }";
}

// One product of TarnTestFragments: the fragments of event `event`.
std::string product(unsigned event, std::vector<std::string> const& fragments) {
  std::string spec = "{ instance: \"V1720\" events: [" + std::to_string(event) + "] fragments: [";
  for (std::size_t i = 0; i < fragments.size(); ++i) spec += (i ? ", " : "") + fragments[i];
  return spec + "] }";
}

// A job: source TarnTestRuns over `events` ("run subrun event"), the products
// under label "daq", WFViewer with `viewer` keys, the canvas dump after it,
// and `services` (a FHiCL table body) beside the scheduler settings.
std::string job(std::vector<std::string> const& events, std::vector<std::string> const& products,
                std::string const& viewer, std::string const& services = "") {
  // The lists are built without the brackets around them, so empty `events` or `products` still
  // yield a valid empty FHiCL list; the prescale refusal test passes no products.
  std::string ev, prods;
  for (auto const& e : events) ev += (ev.empty() ? "\"" : ", \"") + e + "\"";
  for (auto const& p : products) prods += (prods.empty() ? "" : ", ") + p;
  // `dump` stands after `wf` in e1, so the file of an event shows what the viewer drew for that
  // same event. The names daq, p1 and the spacing around them matter too: one test below edits
  // this text by searching for "daq: {" and "[daq]".
  return "process_name: View\nservices: { scheduler: { progressEvery: 0 } " + services +
         " }\nsource: { module_type: TarnTestRuns events: [" + ev +
         "] }\nphysics: {\n producers: { daq: { module_type: TarnTestFragments products: [" +
         prods +
         "] } }\n analyzers: {\n  app: { module_type: RootApplication }\n  wf: { module_type: "
         "WFViewer " +
         viewer +
         " }\n  dump: { module_type: TarnTestCanvasDump }\n }\n p1: [daq]\n trigger_paths: [p1]\n "
         "e1: [app, wf, dump]\n"
         " end_paths: [e1]\n}\n";
}

// The job file has a fixed name, so a second job in the same directory replaces the first one's
// configuration. Most tests make a new directory for each job.
JobResult run(ScratchDir const& dir, std::string const& text) {
  return arttest::runArt(dir, {"-c", dir.write("job.fcl", text)}, {{"TARNDAQ_BATCH", "1"}});
}

// One graph as drawn: where, and what it shows.
struct Graph {
  std::string canvas;
  // ROOT's pad number, counted from 1 within its canvas; 0 belongs to the canvas itself.
  int pad = 0;
  std::string title;
  int color = 0;
  std::vector<double> x, y;
  double min = 0, max = 0;  // the y range drawn (the frame's)
};

// One canvas of the dump. `modified` also covers sub-pads, because TarnTestCanvasDump searches
// them recursively, so false means that nothing drawn is still waiting for an Update.
struct Canvas {
  bool modified = false;
  std::vector<Graph> graphs;
};

// The canvases after event (run, event), by name.
std::map<std::string, Canvas> shownAfter(ScratchDir const& dir, unsigned run, unsigned event) {
  // The name must match what TarnTestCanvasDump builds from its default prefix, run and event, for
  // example canvases_2_3.json for event 3 of run 2.
  std::string const text = arttest::readFile(
      dir.file("canvases_" + std::to_string(run) + "_" + std::to_string(event) + ".json"));
  std::map<std::string, Canvas> out;
  // With no text there is nothing to parse; the empty map makes find and sumOf return null, so a
  // test stops at its own assertion instead of at a JSON exception.
  if (text.empty()) return out;
  json const doc = json::parse(text);
  for (auto const& c : doc["canvases"]) {
    // The entry is made even when the canvas has no graph, so the size of the map counts canvases
    // and a test can tell an empty canvas from one that does not exist.
    Canvas& canvas = out[c["name"].get<std::string>()];
    canvas.modified = c["modified"].get<bool>();
    // Graphs are looked for exactly two levels down, in the pads of a canvas. Each primitive of
    // the canvas itself is therefore expected to be a pad with its own list.
    for (auto const& pad : c["canvas"]["fPrimitives"]["arr"]) {
      for (auto const& obj : pad["fPrimitives"]["arr"]) {
        if (obj["_typename"] != "TGraph") continue;
        // The values follow the order of Graph's fields, so a field added or moved there must be
        // added or moved here. The range comes from the graph's frame histogram, not from its
        // points, which lets the tests check the two against each other.
        canvas.graphs.push_back({c["name"], pad["fNumber"], obj["fTitle"], obj["fLineColor"],
                                 obj["fX"].get<std::vector<double>>(),
                                 obj["fY"].get<std::vector<double>>(),
                                 obj["fHistogram"]["fMinimum"], obj["fHistogram"]["fMaximum"]});
      }
    }
  }
  return out;
}

// The graph titled `title` on the named canvas, or null.
Graph const* find(std::map<std::string, Canvas> const& shown, std::string const& canvas,
                  std::string const& title) {
  // The result points into `shown`, so the map must outlive any use of the graph. Passing the
  // temporary of shownAfter directly is good only for a comparison with null, as some tests below
  // do.
  auto const it = shown.find(canvas);
  if (it == shown.end()) return nullptr;
  for (auto const& g : it->second.graphs)
    if (g.title == title) return &g;
  return nullptr;
}

// The sum graph of half i (pad i + 1 of "digital sum"), or null.
Graph const* sumOf(std::map<std::string, Canvas> const& shown, int half) {
  // Half 0 is channels 0 to 19 and half 1 is channels 20 to 39, the same split as between wf0 and
  // wf1. The graph is picked by pad and not by title, so the title can be checked separately.
  auto const it = shown.find("digital sum");
  if (it == shown.end()) return nullptr;
  for (auto const& g : it->second.graphs)
    if (g.pad == half + 1) return &g;
  return nullptr;
}

// The expected sum, sample by sample. It needs at least one vector, and none may be longer than
// the first, whose length sizes the result. Adding in double keeps large sums from wrapping at 16
// bits.
std::vector<double> sumOfVectors(std::vector<std::vector<uint16_t>> const& vs) {
  std::vector<double> s(vs.front().size(), 0.0);
  for (auto const& v : vs)
    for (std::size_t i = 0; i < v.size(); ++i) s[i] += v[i];
  return s;
}

// Checks the formula and that no pad is used twice. Channel 7 has k = 7, so row 2 and column 1,
// which is pad 2 * 4 + 1 + 1 = 10; channel 38 has k = 18, so row 3 and column 3, which is pad 16.
TEST(WFViewerLayout, PadsFillEachCanvasColumnByColumnOncePerChannel) {
  std::set<int> seen[2];
  for (int lg = 0; lg < 40; ++lg) {
    int const pad = tarn::wfviewer::padNumber(lg);
    int const k = lg % 20;  // column k / 5, row k % 5 of a 4 × 5 grid numbered row by row
    EXPECT_EQ(pad, (k % 5) * 4 + k / 5 + 1) << "channel " << lg;
    seen[lg / 20].insert(pad);
  }
  // The formula yields numbers from 1 to 20, so twenty different ones mean that each pad of the
  // canvas has exactly one channel.
  EXPECT_EQ(seen[0].size(), 20u);
  EXPECT_EQ(seen[1].size(), 20u);
}

// The sequence IDs differ from the event numbers on purpose: 25 leaves a remainder of 5 with
// prescale 10 and is passed over, 30 divides evenly and is shown. A prescale on the event number
// would show neither event.
TEST(WFViewer, PrescaleKeepsOnlyEventsWhoseSequenceIdIsAMultiple) {
  ScratchDir dir;
  std::vector<uint16_t> const wave{10, 20, 30, 40};
  JobResult const r = run(dir, job({"1 1 1", "1 1 2"},
                                   {product(1, {fragment(0, {{5, wave}}, 25)}),
                                    product(2, {fragment(0, {{5, wave}}, 30)})},
                                   "prescale: 10"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto const first = shownAfter(dir, 1, 1);
  // The canvases exist before anything is drawn, so a skipped event leaves three empty ones rather
  // than none.
  ASSERT_EQ(first.size(), 3u) << "wf0, wf1 and digital sum";
  for (auto const& [name, c] : first) {
    EXPECT_TRUE(c.graphs.empty()) << name << " drew sequence ID 25";
    EXPECT_FALSE(c.modified) << name;
  }
  auto const second = shownAfter(dir, 1, 2);
  ASSERT_NE(find(second, "wf0", "Ch 5"), nullptr) << "sequence ID 30 is shown";
  ASSERT_NE(sumOf(second, 0), nullptr);
  EXPECT_EQ(sumOf(second, 0)->y, std::vector<double>({10, 20, 30, 40}));
}

// Channels of boards 0, 2, 3 and 4 (and board 5, not shown) in one event:
// their pads, colours, ranges and the sums of the normal channels, with the
// built-in flags when the database cannot be read.
TEST(WFViewer, DrawsChannelsOnTheirPadsAndSumsTheNormalOnesWithTheBuiltInFlags) {
  // The vectors share one length because the viewer skips a board whose sample count differs from
  // the first board's. Their values differ so that a graph on the wrong pad or a wrong term in a
  // sum shows up.
  std::vector<uint16_t> const a{3, 9, 1, 4}, b{100, 90, 80, 70}, c{7, 7, 8, 7},
      d{1000, 2000, 3000, 4000};
  // The channel number is eight times the board plus the channel on it: board 2 channel 3 is 19,
  // board 3 channel 1 is 25, and board 4 channels 6 and 7 are 38 and 39. Board 5 would start at
  // 40, past the last pad.
  std::vector<std::string> const frags{fragment(0, {{0, a}, {1, b}, {5, c}}, 1),
                                       fragment(2, {{3, a}}, 1), fragment(3, {{1, b}}, 1),
                                       fragment(4, {{6, d}, {7, d}}, 1), fragment(5, {{0, d}}, 1)};
  struct Case {
    char const* what;
    std::string services;
    char const* reason;  // in the logged error
  };
  Case const cases[] = {
      {"no DBInterface service", "", "ServiceNotFound"},
      {"unreachable server",
       "DBInterface: { hostname: \"127.0.0.1:1\" database: \"conditions\" user: \"nobody\" "
       "password: \"s3cret-pw\" }",
       "127.0.0.1"},
  };
  for (auto const& cs : cases) {
    ScratchDir dir;
    JobResult const r = run(dir, job({"1 1 1"}, {product(1, frags)}, "prescale: 1", cs.services));
    ASSERT_EQ(r.status, 0) << cs.what << "\n" << r.err;
    // The position is kept so that the reason is searched for after this message; the same text
    // earlier in the log would not count.
    auto const at = r.err.find("cannot read db, proceeding with default: ");
    ASSERT_NE(at, std::string::npos) << cs.what << "\n" << r.err;
    EXPECT_NE(r.err.find(cs.reason, at), std::string::npos) << cs.what << "\n" << r.err;
    // The connection error is logged, but the password from the service table must not appear with
    // it.
    EXPECT_EQ(r.err.find("s3cret-pw"), std::string::npos) << cs.what;
    EXPECT_NE(r.err.find("channels not normal: 38 39"), std::string::npos) << cs.what << "\n"
                                                                           << r.err;

    auto const shown = shownAfter(dir, 1, 1);
    struct Expect {
      char const* canvas;
      int lg, pad, color;
      std::vector<uint16_t> const& y;
    };
    // Colour 4 marks a normal channel and 1 one that is not, here 38 and 39. These two are still
    // drawn on their pads; being not normal takes them out of the sum alone.
    Expect const expected[] = {{"wf0", 0, 1, 4, a},   {"wf0", 1, 5, 4, b},  {"wf0", 5, 2, 4, c},
                               {"wf0", 19, 20, 4, a}, {"wf1", 25, 2, 4, b}, {"wf1", 38, 16, 1, d},
                               {"wf1", 39, 20, 1, d}};
    for (auto const& e : expected) {
      std::string const title = "Ch " + std::to_string(e.lg);
      Graph const* g = find(shown, e.canvas, title);
      ASSERT_NE(g, nullptr) << cs.what << ": " << title;
      EXPECT_EQ(g->pad, e.pad) << title;
      EXPECT_EQ(g->color, e.color) << title;
      // Samples are 4 apart on the time axis, which starts at 0 because these fragments carry no
      // metadata.
      EXPECT_EQ(g->x, std::vector<double>({0, 4, 8, 12})) << title;
      EXPECT_EQ(g->y, std::vector<double>(e.y.begin(), e.y.end())) << title;
      EXPECT_EQ(g->min, *std::min_element(e.y.begin(), e.y.end())) << title;
      EXPECT_EQ(g->max, *std::max_element(e.y.begin(), e.y.end())) << title;
    }
    // The count matches the seven rows of `expected`, so together with the lookups above it rules
    // out any further graph on the two canvases.
    EXPECT_EQ(shown.at("wf0").graphs.size() + shown.at("wf1").graphs.size(), 7u)
        << "board 5 is not shown";
    ASSERT_NE(sumOf(shown, 0), nullptr);
    ASSERT_NE(sumOf(shown, 1), nullptr);
    EXPECT_EQ(sumOf(shown, 0)->title, "Sum");
    // Channels 0, 1, 5 and 19 fall in the first half. The first sample is 3 + 100 + 7 + 3 = 113.
    EXPECT_EQ(sumOf(shown, 0)->y, sumOfVectors({a, b, c, a}));
    EXPECT_EQ(sumOf(shown, 1)->y, sumOfVectors({b})) << "38 and 39 are left out";
    EXPECT_EQ(sumOf(shown, 1)->min, 70);
    EXPECT_EQ(sumOf(shown, 1)->max, 100);
    for (auto const& [name, canvas] : shown)
      EXPECT_FALSE(canvas.modified) << name << " drawn but not updated";
  }
}

// A post_trigger of 80 puts 80 percent of the record after the trigger, so 2000 of the 10000
// samples come before it. At 4 per sample the axis runs from -2000 * 4 = -8000 to (9999 - 2000) *
// 4 = 31996.
TEST(WFViewer, TimeAxisStartsAtTheTriggerFromTheMetadata) {
  ScratchDir dir;
  // 10000 samples in channel 0, post_trigger 80: the trigger at sample 2000.
  JobResult const r =
      run(dir, job({"1 1 1"},
                   {product(1, {fragment(0, {{0, {5, 6}}}, 1,
                                         "post_trigger: 80 record_length: 10000", 5000)})},
                   "prescale: 1"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto const shown = shownAfter(dir, 1, 1);
  for (Graph const* g : {find(shown, "wf0", "Ch 0"), sumOf(shown, 0)}) {
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->x.size(), 10000u);
    EXPECT_EQ(g->x.front(), -8000);
    EXPECT_EQ(g->x[2000], 0);
    EXPECT_EQ(g->x.back(), 31996);
  }
  // With false as the second argument the axis starts at 0, whatever post_trigger is passed.
  EXPECT_EQ(tarn::wfviewer::timeAxis(3, false, 80), std::vector<double>({0, 4, 8}));
}

// Events 1 and 2 are in run 1 and event 3 is in run 2. With sum_sums the factor goes 1, 2 and back
// to 1 at the new run; without it each event stands alone.
TEST(WFViewer, SumSumsAddsEventsUpWithinARunAndRestartsAtTheNext) {
  std::vector<uint16_t> const w{1, 2, 3, 4};
  std::vector<std::string> const products{product(1, {fragment(0, {{0, w}}, 1)}),
                                          product(2, {fragment(0, {{0, w}}, 2)}),
                                          product(3, {fragment(0, {{0, w}}, 3)})};
  struct Case {
    bool sumSums;
    double factor[3];  // the sum after each event, in multiples of w
  };
  for (Case const c : {Case{true, {1, 2, 1}}, Case{false, {1, 1, 1}}}) {
    ScratchDir dir;
    JobResult const r =
        run(dir, job({"1 1 1", "1 1 2", "2 1 3"}, products,
                     std::string("prescale: 1 sum_sums: ") + (c.sumSums ? "true" : "false")));
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned const runs[] = {1, 1, 2};
    for (unsigned e = 1; e <= 3; ++e) {
      auto const shown = shownAfter(dir, runs[e - 1], e);
      Graph const* g = sumOf(shown, 0);
      ASSERT_NE(g, nullptr) << "event " << e;
      double const f = c.factor[e - 1];
      EXPECT_EQ(g->y, std::vector<double>({f, 2 * f, 3 * f, 4 * f}))
          << "sum_sums " << c.sumSums << ", event " << e;
      // The drawn range must follow the accumulated sum, otherwise the second event of a run would
      // leave its frame.
      EXPECT_EQ(g->max, 4 * f);
    }
  }
}

// The channels are still read and summed although none is drawn: 1 + 3 and 2 + 4 give 4 and 6. The
// size check shows that wf0 and wf1 are not made at all, rather than left empty.
TEST(WFViewer, DigitalSumOnlyMakesAndUpdatesOnlyTheSumCanvas) {
  ScratchDir dir;
  JobResult const r =
      run(dir, job({"1 1 1"}, {product(1, {fragment(0, {{0, {1, 2}}, {1, {3, 4}}}, 1)})},
                   "prescale: 1 digital_sum_only: true"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto const shown = shownAfter(dir, 1, 1);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown.count("digital sum"), 1u);
  EXPECT_FALSE(shown.at("digital sum").modified);
  ASSERT_NE(sumOf(shown, 0), nullptr);
  EXPECT_EQ(sumOf(shown, 0)->y, std::vector<double>({4, 6}));
}

TEST(WFViewer, SkipsBoardsOfAnotherSampleCountAndBrokenFragmentsWithALogLine) {
  struct Case {
    char const* what;
    std::string second;  // the event's second fragment, which is skipped
    char const* logged;
  };
  // Each second fragment is wrong in one way. The first is well formed but has 6 samples against
  // 4, the next claims 100 words where 4 are given, and the last has the right size of 6 words but
  // no channel bit beside its board number.
  Case const cases[] = {
      {"other sample count", fragment(1, {{0, {1, 2, 3, 4, 5, 6}}}, 1),
       "6 samples per channel where the first board"},
      {"event_size beyond the payload",
       "{ sequence_id: 1 fragment_id: 1 words: [100, 0x080000FF, 1, 0] }", "event_size 100"},
      {"no channel enabled", "{ sequence_id: 1 fragment_id: 1 words: [6, 0x08000000, 1, 0, 1, 2] }",
       "channel_mask is empty"},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    JobResult const r =
        run(dir, job({"1 1 1"}, {product(1, {fragment(0, {{0, {1, 2, 3, 4}}}, 1), c.second})},
                     "prescale: 1"));
    // A bad fragment costs its own board, not the job: art ends normally and the first board is
    // drawn and summed as if it were alone.
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("V1720 fragment 1 (sequence ID 1) skipped: "), std::string::npos)
        << c.what << "\n"
        << r.err;
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << c.what << "\n" << r.err;
    auto const shown = shownAfter(dir, 1, 1);
    ASSERT_NE(find(shown, "wf0", "Ch 0"), nullptr) << c.what;
    // Channel 8 is the first channel of board 1, the board that was skipped.
    EXPECT_EQ(find(shown, "wf0", "Ch 8"), nullptr) << c.what;
    ASSERT_NE(sumOf(shown, 0), nullptr) << c.what;
    EXPECT_EQ(sumOf(shown, 0)->y, std::vector<double>({1, 2, 3, 4})) << c.what;
  }
}

TEST(WFViewer, ReadsTheDecompressedProductWhenTheRawOneIsAbsentAndIgnoresEventsWithNeither) {
  ScratchDir dir;
  std::string text =
      job({"1 1 1", "1 1 2"}, {product(1, {fragment(0, {{2, {9, 8}}}, 1)})}, "prescale: 1");
  // The fragments under "unhuffV1720" instead of "daq".
  text.replace(text.find("daq: {"), 3, "unhuffV1720");
  // The path needs the new label as well, because it names the producer that the line above
  // renamed.
  text.replace(text.find("[daq]") + 1, 3, "unhuffV1720");
  JobResult const r = run(dir, text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(find(shownAfter(dir, 1, 1), "wf0", "Ch 2"), nullptr);
  EXPECT_NE(find(shownAfter(dir, 1, 2), "wf0", "Ch 2"), nullptr)
      << "event 2 has no product: the display stays";
  // An event without either product is not an error, so neither a skipped fragment nor a hint
  // about compressed data may be logged.
  EXPECT_EQ(r.err.find(") skipped: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("holds only compressed"), std::string::npos) << r.err;
}

// The titles of the canvases after event (run, event), by canvas name.
std::map<std::string, std::string> titlesAfter(ScratchDir const& dir, unsigned run,
                                               unsigned event) {
  std::string const text = arttest::readFile(
      dir.file("canvases_" + std::to_string(run) + "_" + std::to_string(event) + ".json"));
  std::map<std::string, std::string> out;
  if (text.empty()) return out;
  json const doc = json::parse(text);
  for (auto const& c : doc["canvases"])
    out[c["name"].get<std::string>()] = c["canvas"]["fTitle"].get<std::string>();
  return out;
}

// A file of compressed data read without the decompressor: the fragments sit
// under "src" (not a label the viewer reads) and their compressed form under
// huffV1720. The viewer says what is missing, in the log once per run and in
// every canvas's title, and clears the titles once it draws fragments again.
TEST(WFViewer, SaysSoWhenTheEventsHoldOnlyCompressedData) {
  // The part shared by both messages. The log puts the run, event and product before it, and the
  // title puts "the input " before it.
  std::string const hint =
      "holds only compressed V1720 data: add TarnDecompression (unhuffV1720) to the job to see "
      "the waveforms";
  ScratchDir dir;
  // Makes the configuration of one producer whose products exist just for the listed events. The
  // event number doubles as the sequence ID, and with prescale 1 every event counts.
  auto const fragments = [](std::vector<unsigned> const& events) {
    std::string out;
    for (unsigned e : events)
      out += (out.empty() ? "" : ", ") + product(e, {fragment(0, {{2, {9, 8}}}, e)});
    return "{ module_type: TarnTestFragments products: [" + out + "] }";
  };
  // Written out rather than made by job, since it needs three producers. `src` comes before
  // huffV1720 in the path because the latter reads its fragments.
  std::string const text =
      "process_name: View\nservices: { scheduler: { progressEvery: 0 } }\n"
      "source: { module_type: TarnTestRuns events: [\"1 1 1\", \"1 1 2\", \"2 1 3\", \"2 1 4\"] }\n"
      "physics: {\n producers: {\n  src: " +
      fragments({1, 2, 3, 4}) +
      "\n  huffV1720: { module_type: TarnTestCompressed fragments: \"src:V1720\" }\n"
      // Event 4 also has the raw fragments: the viewer draws them.
      "  daq: " +
      fragments({4}) +
      "\n }\n analyzers: {\n  app: { module_type: RootApplication }\n"
      "  wf: { module_type: WFViewer prescale: 1 }\n  dump: { module_type: TarnTestCanvasDump }\n"
      " }\n p1: [src, huffV1720, daq]\n trigger_paths: [p1]\n e1: [app, wf, dump]\n"
      " end_paths: [e1]\n}\n";
  JobResult const r = run(dir, text);
  ASSERT_EQ(r.status, 0) << r.err << "\n" << text;
  std::size_t logged = 0;
  // Searching on from one past the last hit counts each occurrence. Events 1, 2 and 3 lack raw
  // fragments, but event 2 is in the same run as event 1, which leaves two lines.
  for (auto at = r.err.find(hint); at != std::string::npos; at = r.err.find(hint, at + 1)) ++logged;
  EXPECT_EQ(logged, 2u) << "once in each of the two runs\n" << r.err;
  EXPECT_NE(r.err.find("run 1 event 1 (huffV1720:V1720) " + hint), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("run 2 event 3 (huffV1720:V1720) " + hint), std::string::npos) << r.err;
  for (unsigned event : {1u, 2u, 3u}) {
    auto const titles = titlesAfter(dir, event < 3 ? 1 : 2, event);
    for (char const* canvas : {"wf0", "wf1", "digital sum"}) {
      auto const it = titles.find(canvas);
      ASSERT_NE(it, titles.end()) << canvas << " after event " << event;
      EXPECT_EQ(it->second, "the input " + hint) << canvas << " after event " << event;
    }
    EXPECT_EQ(find(shownAfter(dir, event < 3 ? 1 : 2, event), "wf0", "Ch 2"), nullptr);
  }
  // The loop checks nothing if there are no canvases; the next check, which needs a graph on wf0,
  // covers that case.
  for (auto const& [canvas, title] : titlesAfter(dir, 2, 4)) EXPECT_EQ(title, "") << canvas;
  EXPECT_NE(find(shownAfter(dir, 2, 4), "wf0", "Ch 2"), nullptr);
}

// The same on the live page: the canvases it lists carry the text as their title.
TEST(WFViewer, ThePageSaysWhenTheEventsHoldOnlyCompressedData) {
  ScratchDir dir;
  mondisplay::Events events;
  events.add(1, "src", "V1720", {fragment(0, {{2, {9, 8}}}, 1)});
  std::string text = events.job({{"wf", "module_type: WFViewer prescale: 1"}});
  // 13 is the length of the text searched for, and replacing 0 characters inserts the new producer
  // right after it. Both edits depend on the exact text that events.job writes.
  text.replace(text.find("producers: {\n") + 13, 0,
               "huffV1720: { module_type: TarnTestCompressed fragments: \"src:V1720\" }\n");
  text.replace(text.find("p1: [src]"), 9, "p1: [src, huffV1720]");
  mondisplay::Shown const r = mondisplay::runShown(dir, text, 1);
  ASSERT_EQ(r.status, 0) << r.err << "\n" << text;
  for (char const* canvas : {"wf0", "wf1", "digital sum"}) {
    ASSERT_EQ(r.canvases.count(canvas), 1u) << canvas << "\n" << r.err;
    EXPECT_EQ(r.canvases.at(canvas)["fTitle"],
              "the input holds only compressed V1720 data: add TarnDecompression (unhuffV1720) to "
              "the job to see the waveforms")
        << canvas;
  }
}

// Zero and a negative value are refused by the viewer's own message, while a missing key fails
// when the required parameter is read.
TEST(WFViewer, RefusesAPrescaleBelowOne) {
  for (int prescale : {0, -3}) {
    ScratchDir dir;
    JobResult const r = run(dir, job({"1 1 1"}, {}, "prescale: " + std::to_string(prescale)));
    EXPECT_NE(r.status, 0) << prescale;
    EXPECT_NE(r.err.find("\"prescale\" must be at least 1"), std::string::npos) << prescale << "\n"
                                                                                << r.err;
  }
  ScratchDir dir;
  JobResult const r = run(dir, job({"1 1 1"}, {}, ""));
  EXPECT_NE(r.status, 0) << "prescale is required";
  EXPECT_NE(r.err.find("prescale"), std::string::npos) << r.err;
}

// A private conditions database (scripts/conditions-db.sh), stopped and
// removed at the end.
class PrivateDatabase {
 public:
  explicit PrivateDatabase(std::string const& dir) : dir_(dir) {
    // The script's output goes beside the directory, not into it, so log can show why a start
    // failed.
    std::string const cmd = "bash " + script() + " start " + dir_ + " > " + dir_ + ".log 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  ~PrivateDatabase() {
    // Runs after a failed start too, so whatever the script had begun is still given its stop.
    std::system(("bash " + script() + " stop " + dir_ + " > /dev/null 2>&1").c_str());
  }
  bool ok() const { return ok_; }
  std::string log() const { return arttest::readFile(dir_ + ".log"); }
  // The service table with the instance's settings.
  std::string service() const { return "DBInterface: { " + settings() + " }"; }
  // Runs one statement of ours on the database.
  void exec(std::string const& sql) const {
    // Each call opens its own connection with the settings read afresh from the files.
    tarn::db::interface db(setting("host") + ":" + setting("port"), setting("database"),
                           setting("user"), password());
    db.query(sql, true);
  }

 private:
  static std::string script() { return std::string(TARN_SOURCE_DIR) + "/scripts/conditions-db.sh"; }
  std::string setting(std::string const& key) const {
    // The "=" is part of the comparison, so a key does not match a longer one that begins with it.
    // A key that is not there gives an empty string.
    for (auto const& line : arttest::readLines(dir_ + "/settings"))
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
  }
  // Kept in a file of its own, apart from the settings. An empty file makes at throw instead of
  // giving an empty password.
  std::string password() const { return arttest::readLines(dir_ + "/password").at(0); }
  std::string settings() const {
    return "hostname: \"" + setting("host") + ":" + setting("port") + "\" database: \"" +
           setting("database") + "\" user: \"" + setting("user") + "\" password: \"" + password() +
           "\"";
  }

  // The instance's directory, where its settings and password files are read from.
  std::string dir_;
  bool ok_ = false;
};

TEST(WFViewer, ReadsTheNormalChannelsFromTheDatabaseAtEachRunStart) {
  ScratchDir dir;
  chmod(dir.path().c_str(), 0755);  // the server may run as another user
  // Declared after `dir` and so destroyed before it: the server is stopped while its directory is
  // still there, even when an assertion ends the test early.
  PrivateDatabase db(dir.file("db"));
  ASSERT_TRUE(db.ok()) << db.log();
  std::vector<uint16_t> const w{1, 2};
  // The boards cover the cases that matter: channel 7, which the new entry changes, and 38 and 39,
  // which are not normal in either job.
  std::vector<std::string> const frags{fragment(0, {{7, w}}, 1), fragment(4, {{6, w}, {7, w}}, 1)};

  // The seed geometry: 38 and 39 not normal, read without error.
  JobResult r = run(dir, job({"1 1 1"}, {product(1, frags)}, "prescale: 1", db.service()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("cannot read db"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("channels not normal: 38 39"), std::string::npos) << r.err;
  // Read before the second job, which writes its canvases under the same file name.
  auto const seeded = shownAfter(dir, 1, 1);
  ASSERT_NE(find(seeded, "wf0", "Ch 7"), nullptr);
  EXPECT_EQ(find(seeded, "wf0", "Ch 7")->color, 4);

  // A newer entry of 30 channels with channel 7 at -1: channel 7 turns black
  // and leaves the sum; 30 to 39 take the built-in flags.
  std::string r30 = "{";
  // Builds an array literal of 30 values, "{10,10,...", in which the eighth, channel 7, is -1. The
  // closing brace is added in the statement below.
  for (int i = 0; i < 30; ++i) r30 += (i ? "," : "") + std::string(i == 7 ? "-1" : "10");
  db.exec("INSERT INTO calib.pmt_geometry (run, r) VALUES (0, '" + r30 + "}')");
  // The same configuration again: the new entry takes effect because the flags are read at the
  // start of the run.
  r = run(dir, job({"1 1 1"}, {product(1, frags)}, "prescale: 1", db.service()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("cannot read db"), std::string::npos) << r.err;
  // Channel 7 comes from the new entry; 38 and 39 lie beyond its 30 values, so they come from the
  // built-in flags.
  EXPECT_NE(r.err.find("channels not normal: 7 38 39"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("calib.pmt_geometry has 30 channels"), std::string::npos) << r.err;
  auto const shown = shownAfter(dir, 1, 1);
  ASSERT_NE(find(shown, "wf0", "Ch 7"), nullptr);
  EXPECT_EQ(find(shown, "wf0", "Ch 7")->color, 1);
  ASSERT_NE(sumOf(shown, 0), nullptr);
  // A half without a normal channel still gets its graph, with a zero for each of the two samples,
  // so an earlier sum cannot stay on the pad.
  EXPECT_EQ(sumOf(shown, 0)->y, std::vector<double>({0, 0}))
      << "no normal channel in the first half";
  EXPECT_EQ(sumOf(shown, 1)->y, std::vector<double>({0, 0}));
}

}  // namespace
