// PowerSpectrum: transform lengths, and art jobs with hand-made fragments whose
// drawn spectrum is read back event by event through the PowerSpectrumProbe
// test analyzer: the set-up line and axis of each run, sines of known
// frequency and amplitude, the running average and its restart, the event
// prescale and the refresh period, the channel and product chosen, skipped
// fragments, refusals, and two monitors in one job.
#include "ArtJob_test.hh"
#include "tarndaq/online/ArtModules/FftwSize.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using arttest::JobResult;
using arttest::ScratchDir;

constexpr double kPi = 3.14159265358979323846;
constexpr double kVoltsPerCount = 0.000488;

TEST(NextFftwSize, SmallestPurePowerOf2357NotBelowTheRecordLength) {
  struct Case {
    int32_t dw;
    std::size_t n;
  };
  Case const cases[] = {
      {1000, 1024},
      {4096, 4096},
      {5000, 6561},
      {10000, 15625},
      {20000, 32768},  // the usual windows
      {6, 7},
      {100, 125},
      {343, 343},
      {2, 2},
      {1, 1},
      // ln 125 / ln 5 lies just above 3, so 5^4 loses to 2^7.
      {125, 128},
      // Shorter than one sample, and the largest record: still defined.
      {0, 1},
      {-7, 1},
      {std::numeric_limits<int32_t>::max(), std::size_t(1) << 31},
  };
  for (auto const& c : cases) EXPECT_EQ(tarn::next_fftw_size(c.dw), c.n) << c.dw;
}

// ---------------------------------------------------------------- job pieces

// One digitizer fragment: the blocks of its enabled channels, one after the
// other (samples × repeat in all), with or without metadata.
struct Board {
  int board = 0;
  unsigned mask = 0x08;
  std::vector<int> samples;
  int repeat = 1;
  long record_length = -1;  // -1: the per-channel sample count
  int rate_MHz = 250;
  bool metadata = true;
  long seq = -1;         // -1: the event number
  long event_size = -1;  // -1: what the samples need
};

int channels(unsigned mask) {
  return __builtin_popcount(mask);
}

std::string list(std::vector<int> const& v) {
  std::ostringstream os;
  os << "[";
  for (std::size_t i = 0; i < v.size(); ++i) os << (i ? "," : "") << v[i];
  os << "]";
  return os.str();
}

std::string fragment(Board const& b) {
  long const total = static_cast<long>(b.samples.size()) * b.repeat;
  long const size = b.event_size >= 0 ? b.event_size : 4 + total / 2;
  unsigned const word1 = (static_cast<unsigned>(b.board) << 27) | b.mask;
  std::ostringstream os;
  os << "{ words: [" << size << "," << word1 << ",0,0] samples: " << list(b.samples)
     << " repeat_samples: " << b.repeat;
  if (b.seq >= 0) os << " sequence_id: " << b.seq;
  if (b.metadata)
    os << " v172x_metadata: { sample_rate_MHz: " << b.rate_MHz
       << " record_length: " << (b.record_length >= 0 ? b.record_length : total / channels(b.mask))
       << " }";
  os << " }";
  return os.str();
}

// A product of the given instance for the listed events (all when empty).
std::string product(std::string const& instance, std::vector<int> const& events,
                    std::vector<Board> const& boards) {
  std::string frags;
  for (auto const& b : boards) frags += (frags.empty() ? "" : ", ") + fragment(b);
  return "{ instance: \"" + instance + "\" events: " + list(events) + " fragments: [ " + frags +
         "] }";
}

// A job: the source, producers (label → products), PowerSpectrum modules
// (label → settings) and the probe describing the given canvases.
std::string job(std::string const& source,
                std::map<std::string, std::vector<std::string>> const& producers,
                std::map<std::string, std::string> const& monitors,
                std::vector<std::string> const& canvases) {
  std::ostringstream os;
  os << "process_name: PS\nservices: { scheduler: { progressEvery: 0 } }\nsource: " << source
     << "\nphysics: {\n producers: {\n";
  std::string labels;
  for (auto const& [label, products] : producers) {
    os << "  " << label << ": { module_type: TarnTestFragments products: [\n";
    for (std::size_t i = 0; i < products.size(); ++i) os << (i ? ",\n   " : "   ") << products[i];
    os << "\n";
    os << "  ] }\n";
    labels += (labels.empty() ? "" : ", ") + label;
  }
  os << " }\n analyzers: {\n";
  std::string ends;
  for (auto const& [label, settings] : monitors) {
    os << "  " << label << ": { module_type: PowerSpectrum " << settings << " }\n";
    ends += label + ", ";
  }
  std::string names;
  for (auto const& c : canvases) names += (names.empty() ? "\"" : ", \"") + c + "\"";
  os << "  probe: { module_type: PowerSpectrumProbe canvases: [" << names << "] }\n }\n"
     << " p1: [" << labels << "]\n e1: [" << ends
     << "probe]\n trigger_paths: [p1]\n end_paths: [e1]\n}\n";
  return os.str();
}

std::string events(int n) {
  return "{ module_type: EmptyEvent numberEvents: " + std::to_string(n) + " }";
}

// Runs: items "run subrun event" (see TarnTestRuns).
std::string runs(std::vector<std::string> const& items) {
  std::string s = "{ module_type: TarnTestRuns events: [";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", \"" : "\"") + items[i] + "\"";
  return s + "] }";
}

JobResult run(ScratchDir const& dir, std::string const& text) {
  return arttest::runArt(dir, {"-c", dir.write("job.fcl", text)}, {{"TARNDAQ_BATCH", "1"}});
}

// What the probe saw on one canvas after one event.
struct Graph {
  std::string name, opt;
  int n = 0;
  double min = 0, max = 0;
  std::vector<double> x, y;
};
struct Seen {
  bool canvas = false;
  int logx = 0, modified = 0;
  std::vector<Graph> graphs;
};

// The probe's lines: (event, canvas) → what was seen.
std::map<std::pair<int, std::string>, Seen> probed(std::string const& out) {
  std::map<std::pair<int, std::string>, Seen> seen;
  std::istringstream in(out);
  Seen* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    std::istringstream is(line);
    std::string tag, what;
    int event = 0;
    if (!(is >> tag >> event >> what) || tag != "PSProbe") continue;
    if (what == "canvas") {
      std::string name, word;
      is >> name;
      current = &seen[{event, name}];
      if (is >> word && word == "logx") {
        current->canvas = true;
        is >> current->logx >> word >> current->modified;
      }
    } else if (what == "graph" && current) {
      Graph g;
      std::string word;
      is >> g.name >> word >> g.opt >> word >> g.n >> word >> g.min >> word >> g.max;
      current->graphs.push_back(g);
    } else if ((what == "x" || what == "y") && current && !current->graphs.empty()) {
      auto& v = what == "x" ? current->graphs.back().x : current->graphs.back().y;
      for (std::string word; is >> word;) v.push_back(std::strtod(word.c_str(), nullptr));
    }
  }
  return seen;
}

// The "DW = ..." lines of standard error.
std::vector<std::string> setUpLines(std::string const& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("DW = ", 0) == 0) lines.push_back(line);
  return lines;
}

// n samples of a sine of the given frequency (cycles per record of `period`
// samples, i.e. bin k of a transform of that length) and amplitude around 2048.
std::vector<int> sine(int n, double cycles, int period, double amplitude) {
  std::vector<int> s(n);
  for (int i = 0; i < n; ++i)
    s[i] =
        2048 + static_cast<int>(std::lround(amplitude * std::sin(2 * kPi * cycles * i / period)));
  return s;
}

// The density in mW/Hz that a sine of `amplitude` counts puts into its bin
// when it sits exactly on it: its power into 50 ohm over one bin width.
double binDensity(double amplitude, double fs, std::size_t n) {
  double const volts = amplitude * kVoltsPerCount;
  return (volts * volts / 2 / 50 * 1000) / (fs / n);
}

double density(double dB) {
  return std::pow(10.0, dB / 10);
}

std::size_t peak(Graph const& g) {
  return std::max_element(g.y.begin(), g.y.end()) - g.y.begin();
}

// ---------------------------------------------------------------- set-up and axis

TEST(PowerSpectrum, SetsTheTransformUpOncePerRunFromTheFirstFragmentWithMetadata) {
  struct RunCase {
    int record;
    int rate;
    char const* line;
  };
  RunCase const cases[] = {
      {1000, 250, "DW = 1000 N = 1024 FS = 2.5e+08"},
      {5000, 100, "DW = 5000 N = 6561 FS = 1e+08"},
      {10000, 250, "DW = 10000 N = 15625 FS = 2.5e+08"},
      {20000, 250, "DW = 20000 N = 32768 FS = 2.5e+08"},
      {4096, 250, "DW = 4096 N = 4096 FS = 2.5e+08"},
  };
  // Each run has three events: the first one's fragment carries no metadata,
  // the other two set the transform up once.
  std::vector<std::string> items, products;
  std::vector<std::string> expected;
  int event = 0;
  for (std::size_t r = 0; r < std::size(cases); ++r) {
    auto const& c = cases[r];
    Board b;
    b.samples = {2000, 2001, 2003, 1999};
    b.repeat = c.record / 4;
    b.rate_MHz = c.rate;
    Board bare = b;
    bare.metadata = false;
    products.push_back(product("V1720", {event + 1}, {bare}));
    products.push_back(product("V1720", {event + 2, event + 3}, {b}));
    for (int i = 1; i <= 3; ++i)
      items.push_back(std::to_string(r + 1) + " 1 " + std::to_string(event + i));
    event += 3;
    expected.push_back(c.line);
  }
  ScratchDir dir;
  JobResult const r =
      run(dir, job(runs(items), {{"daq", products}}, {{"ps", "lg: 3 prescale: 1"}}, {"ps3"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(setUpLines(r.err), expected);
  auto const seen = probed(r.out);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto const& c = cases[i];
    int const first = 3 * static_cast<int>(i) + 1;
    // Each run makes the canvas anew; nothing is drawn before the transform exists.
    Seen const& before = seen.at({first, "ps3"});
    EXPECT_TRUE(before.canvas);
    EXPECT_EQ(before.logx, 1);
    EXPECT_TRUE(before.graphs.empty()) << c.line;
    Seen const& after = seen.at({first + 2, "ps3"});
    ASSERT_EQ(after.graphs.size(), 1u) << c.line;
    Graph const& g = after.graphs[0];
    std::size_t const n = tarn::next_fftw_size(c.record);
    ASSERT_EQ(g.n, static_cast<int>(n / 2 + 1)) << c.line;
    ASSERT_EQ(g.x.size(), n / 2 + 1);
    EXPECT_EQ(after.logx, 1);
    EXPECT_EQ(after.modified, 0) << "the canvas was updated";
    EXPECT_EQ(g.opt, "AL");
    EXPECT_EQ(g.min, -140);
    EXPECT_EQ(g.max, -110);
    double const step = (c.rate / 2.0) / (n / 2);
    for (std::size_t k : {std::size_t(0), std::size_t(1), n / 4, n / 2})
      EXPECT_NEAR(g.x[k], k * step, 1e-9 * c.rate) << c.line << " point " << k;
  }
  // 10000 samples at 250 MHz: 7813 points from 0 to 125 MHz in steps of 125/7812 MHz.
  Graph const& g = seen.at({9, "ps3"}).graphs.at(0);
  EXPECT_EQ(g.n, 7813);
  EXPECT_NEAR(g.x.back(), 125.0, 1e-9);
  EXPECT_NEAR(g.x[1], 125.0 / 7812, 1e-12);
}

// ---------------------------------------------------------------- sines

TEST(PowerSpectrum, ASineLandsInItsBinWithItsPower) {
  struct Case {
    char const* what;
    int record;
    int rate;
    double cycles;     // per transform length
    double amplitude;  // counts
    bool on_bin;       // the sine sits exactly on a bin of the padded transform
  };
  Case const cases[] = {
      {"1024 samples, bin 64 at 250 MHz (15.625 MHz)", 1024, 250, 64, 200, true},
      {"64 samples, bin 8 at 100 MHz (12.5 MHz)", 64, 100, 8, 500, true},
      {"6561 samples (odd length), bin 525 at 250 MHz", 6561, 250, 525, 100, true},
      {"1000 samples padded to 1024, 20 MHz at 250 MHz", 1000, 250, 20.0 / 250 * 1024, 300, false},
  };
  for (auto const& c : cases) {
    std::size_t const n = tarn::next_fftw_size(c.record);
    // Channel 3 carries the sine, channel 4 a flat line (two blocks, so that
    // an odd record still fills whole 32-bit words).
    Board b;
    b.mask = 0x18;
    b.samples = sine(c.record, c.cycles, static_cast<int>(n), c.amplitude);
    b.samples.resize(2 * c.record, 2048);
    b.rate_MHz = c.rate;
    ScratchDir dir;
    JobResult const r = run(dir, job(events(1), {{"daq", {product("V1720", {}, {b})}}},
                                     {{"ps", "lg: 3 prescale: 1"}}, {"ps3"}));
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    auto const seen = probed(r.out);
    ASSERT_EQ(seen.at({1, "ps3"}).graphs.size(), 1u) << c.what;
    Graph const& g = seen.at({1, "ps3"}).graphs[0];
    double const fs = c.rate * 1e6;
    double const width = fs / n;
    double const frequency = c.cycles * width / 1e6;  // MHz
    // The peak is the sine's bin (the nearest one when it lies between bins).
    EXPECT_NEAR(g.x[peak(g)], frequency, 0.5 * width / 1e6 + 1e-9) << c.what;
    // The density over all bins carries the waveform's mean power (mW into 50 ohm).
    double mean = 0, square = 0;
    for (int i = 0; i < c.record; ++i) mean += b.samples[i];
    mean /= c.record;
    for (int i = 0; i < c.record; ++i)
      square += std::pow((b.samples[i] - mean) * kVoltsPerCount, 2);
    double const power = square / c.record / 50 * 1000;
    double total = 0;
    for (double y : g.y) total += density(y) * width;
    EXPECT_NEAR(total, power, 0.005 * power) << c.what;
    if (!c.on_bin) continue;
    EXPECT_NEAR(density(g.y[peak(g)]), binDensity(c.amplitude, fs, n),
                0.01 * binDensity(c.amplitude, fs, n))
        << c.what;
    // Rounding to whole counts is the only other power: far below the peak.
    for (std::size_t k = 0; k < g.y.size(); ++k) {
      if (k != peak(g)) {
        EXPECT_LT(g.y[k], g.y[peak(g)] - 50) << c.what << " bin " << k;
      }
    }
  }
}

// ---------------------------------------------------------------- average and prescale

// The peak density of a 64-sample record at 250 MHz with a sine on bin 8.
double peakOf64(Seen const& s) {
  return density(s.graphs.at(0).y.at(8));
}

TEST(PowerSpectrum, AveragesSpectraAndStartsOverPastATenthOfTheSpectrumLength) {
  // 64 samples: 33 bins, so the average holds up to 33 / 10 + 1 = 4 spectra;
  // the 5th starts a new one.
  std::vector<double> const amplitudes = {100, 200, 300, 400, 500, 600};
  std::vector<std::string> products;
  for (std::size_t i = 0; i < amplitudes.size(); ++i) {
    Board b;
    b.samples = sine(64, 8, 64, amplitudes[i]);
    products.push_back(product("V1720", {static_cast<int>(i + 1)}, {b}));
  }
  ScratchDir dir;
  JobResult const r =
      run(dir, job(events(6), {{"daq", products}}, {{"ps", "lg: 3 prescale: 1"}}, {"ps3"}));
  ASSERT_EQ(r.status, 0) << r.err;
  auto const seen = probed(r.out);
  auto const averageOf = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += binDensity(amplitudes[i], 250e6, 64);
    return sum / (to - from);
  };
  double const expected[] = {averageOf(0, 1), averageOf(0, 2), averageOf(0, 3),
                             averageOf(0, 4), averageOf(4, 5), averageOf(4, 6)};
  for (int e = 1; e <= 6; ++e)
    EXPECT_NEAR(peakOf64(seen.at({e, "ps3"})), expected[e - 1], 0.01 * expected[e - 1])
        << "event " << e;
}

TEST(PowerSpectrum, UsesOnlyEventsOnThePrescaleAndRefreshesEveryPrescaleSpectra) {
  // 128 samples: 65 bins, so the average holds up to 7 spectra. Prescale 5:
  // events 5, 10, ... give spectra 1, 2, ...; the display shows the average
  // after the 1st and 6th spectrum, and the 8th starts a new average.
  auto const amplitudeOf = [](int event) { return event % 5 == 0 ? 100.0 * (event / 5) : 2000.0; };
  std::vector<std::string> products;
  for (int e = 1; e <= 40; ++e) {
    Board b;
    b.samples = sine(128, 16, 128, amplitudeOf(e));
    products.push_back(product("V1720", {e}, {b}));
  }
  ScratchDir dir;
  JobResult const r =
      run(dir, job(events(40), {{"daq", products}}, {{"ps", "lg: 3 prescale: 5"}}, {"ps3"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(setUpLines(r.err), std::vector<std::string>{"DW = 128 N = 128 FS = 2.5e+08"});
  auto const seen = probed(r.out);
  auto const averageOf = [&](int from, int to) {  // spectra from..to
    double sum = 0;
    for (int s = from; s <= to; ++s) sum += binDensity(amplitudeOf(5 * s), 250e6, 128);
    return sum / (to - from + 1);
  };
  for (int e = 1; e <= 40; ++e) {
    Seen const& s = seen.at({e, "ps3"});
    if (e < 5) {
      EXPECT_TRUE(s.graphs.empty()) << "event " << e;
      continue;
    }
    double const expected = e < 30 ? averageOf(1, 1) : e < 40 ? averageOf(1, 6) : averageOf(8, 8);
    ASSERT_EQ(s.graphs.size(), 1u) << "event " << e;
    EXPECT_NEAR(density(s.graphs[0].y.at(16)), expected, 0.01 * expected) << "event " << e;
    EXPECT_EQ(s.modified, 0) << "event " << e;
  }
}

// ---------------------------------------------------------------- channel and product

TEST(PowerSpectrum, AnalysesTheChosenChannelOfTheChosenProduct) {
  // Boards 0 and 1, channels 0 to 3 each; the sine of global channel lg sits
  // on bin lg + 1 of the 64-point transform.
  auto const board = [](int id, unsigned mask = 0x0F, bool metadata = true) {
    Board b;
    b.board = id;
    b.mask = mask;
    b.metadata = metadata;
    for (int ch = 0; ch < 8; ++ch)
      if (mask & (1u << ch)) {
        auto const s = sine(64, id * 8 + ch + 1, 64, 200);
        b.samples.insert(b.samples.end(), s.begin(), s.end());
      }
    return b;
  };
  Board flat;
  flat.samples.assign(64, 1800);
  Board longer = board(0, 0x08);  // 128 samples in a 64-sample window: skipped
  longer.samples.insert(longer.samples.end(), longer.samples.begin(), longer.samples.end());
  longer.record_length = 64;
  Board other;  // channel 3 on bin 20
  other.samples = sine(64, 20, 64, 200);
  struct Case {
    char const* what;
    std::map<std::string, std::vector<std::string>> producers;
    std::string settings;
    int bin;  // the peak's bin; -1: nothing drawn; -2: every value -inf
  };
  Case const cases[] = {
      {"lg 11 among two boards",
       {{"daq", {product("V1720", {}, {board(0), board(1)})}}},
       "lg: 11",
       12},
      {"lg 0", {{"daq", {product("V1720", {}, {board(0), board(1)})}}}, "lg: 0", 1},
      {"decompressed product when daq has none",
       {{"unhuffV1720", {product("V1720", {}, {board(1)})}}},
       "lg: 9",
       10},
      {"daq before the decompressed product",
       {{"daq", {product("V1720", {}, {board(0)})}},
        {"unhuffV1720", {product("V1720", {}, {other})}}},
       "lg: 3",
       4},
      {"board_type V1724",
       {{"daq", {product("V1724", {}, {board(1)})}}},
       "board_type: \"V1724\" lg: 10",
       11},
      {"another board type only", {{"daq", {product("V1724", {}, {board(1)})}}}, "lg: 10", -1},
      {"channel never present",
       {{"daq", {product("V1720", {}, {board(0), board(1)})}}},
       "lg: 12",
       -1},
      {"no metadata", {{"daq", {product("V1720", {}, {board(0, 0x0F, false)})}}}, "lg: 3", -1},
      {"record longer than the transform",
       {{"daq", {product("V1720", {}, {longer})}}},
       "lg: 3",
       -1},
      {"constant waveform", {{"daq", {product("V1720", {}, {flat})}}}, "lg: 3", -2},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    std::string const canvas = "ps" + c.settings.substr(c.settings.rfind(' ') + 1);
    JobResult const r =
        run(dir, job(events(2), c.producers, {{"ps", c.settings + " prescale: 1"}}, {canvas}));
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    auto const seen = probed(r.out);
    ASSERT_EQ(seen.count({2, canvas}), 1u) << c.what;
    Seen const& s = seen.at({2, canvas});
    EXPECT_TRUE(s.canvas) << c.what;
    if (c.bin == -1) {
      EXPECT_TRUE(s.graphs.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(s.graphs.size(), 1u) << c.what;
    Graph const& g = s.graphs[0];
    if (c.bin == -2) {
      for (double y : g.y) EXPECT_EQ(y, -std::numeric_limits<double>::infinity()) << c.what;
      continue;
    }
    EXPECT_EQ(peak(g), static_cast<std::size_t>(c.bin)) << c.what;
    EXPECT_NEAR(density(g.y[c.bin]), binDensity(200, 250e6, 64), 0.01 * binDensity(200, 250e6, 64))
        << c.what;
    // The other channels' sines are not in it.
    for (int k = 1; k <= 16; ++k) {
      if (k != c.bin) {
        EXPECT_LT(g.y[k], g.y[c.bin] - 50) << c.what << " bin " << k;
      }
    }
  }
}

// ---------------------------------------------------------------- bad input

TEST(PowerSpectrum, SkipsFragmentsThatCannotDescribeTheirSamples) {
  Board good;
  good.samples = sine(64, 8, 64, 200);
  struct Case {
    char const* what;
    Board bad;
    char const* log;  // in the one error line
  };
  auto const with = [&](auto change) {
    Board b = good;
    change(b);
    return b;
  };
  Case const cases[] = {
      {"event_size beyond the payload", with([](Board& b) { b.event_size = 100; }), "skipped: "},
      {"record_length 0", with([](Board& b) { b.record_length = 0; }),
       "record_length 0 and sample_rate_MHz 250"},
      {"record_length 1", with([](Board& b) { b.record_length = 1; }), "record_length 1 and"},
      {"record_length beyond the samples", with([](Board& b) { b.record_length = 65; }),
       "do not describe its 64 samples"},
      {"record_length beyond any int", with([](Board& b) { b.record_length = 4294967295; }),
       "record_length 4294967295"},
      {"sample rate 0", with([](Board& b) { b.rate_MHz = 0; }), "sample_rate_MHz 0"},
  };
  for (auto const& c : cases) {
    // Two bad events, then two good ones.
    ScratchDir dir;
    JobResult const r = run(
        dir, job(events(4),
                 {{"daq", {product("V1720", {1, 2}, {c.bad}), product("V1720", {3, 4}, {good})}}},
                 {{"ps", "lg: 3 prescale: 1"}}, {"ps3"}));
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(setUpLines(r.err), std::vector<std::string>{"DW = 64 N = 64 FS = 2.5e+08"}) << c.what;
    auto const seen = probed(r.out);
    EXPECT_TRUE(seen.at({2, "ps3"}).graphs.empty()) << c.what;
    ASSERT_EQ(seen.at({4, "ps3"}).graphs.size(), 1u) << c.what;
    EXPECT_NEAR(peakOf64(seen.at({4, "ps3"})), binDensity(200, 250e6, 64),
                0.01 * binDensity(200, 250e6, 64))
        << c.what;
    std::size_t const at = r.err.find(c.log);
    EXPECT_NE(at, std::string::npos) << c.what << "\n" << r.err;
    // One line per run and kind of fault, although both bad events have it.
    std::size_t lines = 0;
    for (std::string const logged :
         {"PowerSpectrum: digitizer fragment", "PowerSpectrum: V1720 fragment"})
      for (std::size_t p = r.err.find(logged); p != std::string::npos;
           p = r.err.find(logged, p + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << c.what << "\n" << r.err;
  }
}

TEST(PowerSpectrum, RefusesAPrescaleBelowOneAndAMissingChannel) {
  struct Case {
    char const* settings;
    char const* message;
  };
  Case const cases[] = {
      {"lg: 3 prescale: 0", "\"prescale\" is 0; the event prescale must be at least 1"},
      {"lg: 3 prescale: -5", "\"prescale\" is -5"},
      {"prescale: 5", "\"physics.analyzers.ps.lg\""},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    JobResult const r = run(dir, job(events(1), {{"daq", {}}}, {{"ps", c.settings}}, {}));
    EXPECT_NE(r.status, 0) << c.settings;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.settings << "\n" << r.err;
    EXPECT_EQ(r.err.find("Event summary"), std::string::npos) << c.settings;
  }
}

// ---------------------------------------------------------------- two monitors

TEST(PowerSpectrum, TwoMonitorsKeepTheirOwnTransformsAcrossRuns) {
  // Channels 3 and 4 carry sines on different bins; the second run has a
  // longer record, so both monitors set their transforms up again.
  auto const board = [](int n) {
    Board b;
    b.mask = 0x18;
    b.samples = sine(n, n / 8, n, 200);
    auto const other = sine(n, n / 4, n, 400);
    b.samples.insert(b.samples.end(), other.begin(), other.end());
    return b;
  };
  ScratchDir dir;
  JobResult const r = run(
      dir, job(runs({"1 1 1", "1 1 2", "2 1 3", "2 1 4"}),
               {{"daq",
                 {product("V1720", {1, 2}, {board(64)}), product("V1720", {3, 4}, {board(256)})}}},
               {{"ps", "lg: 3 prescale: 1"}, {"ps4", "lg: 4 prescale: 1"}}, {"ps3", "ps4"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(setUpLines(r.err).size(), 4u) << r.err;
  auto const seen = probed(r.out);
  for (auto const& [event, n] : std::vector<std::pair<int, int>>{{2, 64}, {4, 256}}) {
    for (auto const& [canvas, bin, amplitude] : std::vector<std::tuple<std::string, int, double>>{
             {"ps3", n / 8, 200}, {"ps4", n / 4, 400}}) {
      Seen const& s = seen.at({event, canvas});
      ASSERT_EQ(s.graphs.size(), 1u) << canvas << " event " << event;
      Graph const& g = s.graphs[0];
      EXPECT_EQ(g.n, n / 2 + 1) << canvas;
      EXPECT_EQ(peak(g), static_cast<std::size_t>(bin)) << canvas << " event " << event;
      double const want = binDensity(amplitude, 250e6, n);
      EXPECT_NEAR(density(g.y[bin]), want, 0.01 * want) << canvas << " event " << event;
    }
  }
}

}  // namespace
