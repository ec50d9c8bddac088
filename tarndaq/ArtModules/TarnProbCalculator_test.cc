// TarnProbCalculator and TarnExpProbs in art jobs: the table and count files
// of every coding (the rANS frequency table included) and their contents,
// runs without events, counts kept over several runs, weighted counts and
// the exact coded sizes of the summary, the summary and histogram lines, and
// rejected board kinds and settings.
#include "CompressionJob_test.hh"

#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/RecordingFixture_test.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using comptest::Digitizer;
using comptest::fragmentsProducer;
using comptest::Job;
using comptest::linesWith;
using comptest::runJob;
using comptest::ScratchDir;

// The framework sets "module_label" to the module's label, "stats" in these jobs.
std::string const prob_calc = "{ module_type: TarnProbCalculator instance: V1720 }";

Job statsJob(std::vector<std::string> const& events, std::vector<Digitizer> const& frags,
             std::string const& analyzer, std::string const& instance = "V1720") {
  Job job;
  job.source = comptest::runsSource(events);
  job.producers = "daq: " + fragmentsProducer(frags, instance);
  job.analyzers = "stats: " + analyzer;
  job.path = "daq";
  job.end_path = "stats";
  return job;
}

// The residual counts of the fixed predictors of one fragment of samples
// (8 channel blocks, as the test fragments have), seen `times` times.
tarn::ResidualCounts residualCounts(std::vector<uint16_t> const& samples, int times) {
  tarn::ResidualCounts counts;
  for (int t = 0; t < times; ++t)
    counts.addRecords(samples.data(), samples.data() + samples.size(), samples.size() / 8);
  return counts;
}

// The files the collector writes for samples seen `times` times each (one
// fragment per event), built here from the same counts, so that the module's
// files must equal them.
void expectFiles(ScratchDir const& dir, std::string const& prefix, std::size_t bits,
                 std::vector<uint16_t> const& samples, int times,
                 double share = tarn::unweighted_share) {
  tarn::ProbCalculator reg(bits, false);
  tarn::ProbCalculator diff(bits, true);
  for (int t = 0; t < times; ++t) {
    reg.apply(samples.data(), samples.data() + samples.size());
    diff.apply(samples.data(), samples.data() + samples.size());
  }
  tarn::ResidualCounts const residuals = residualCounts(samples, times);
  tarn::SymsVec r, d;
  if (share == tarn::unweighted_share) {
    reg.get(r);
    diff.get(d);
  } else {
    reg.getWeighted(r, share);
    diff.getWeighted(d, share);
  }
  unsigned const limit =
      share == tarn::unweighted_share ? tarn::max_code_bits : tarn::weighted_code_bits;
  ScratchDir ref;
  tarn::HuffmanTable(r, limit).writeTable(ref.file("reg"));
  tarn::HuffmanTable(r, limit).writeTableReversed(ref.file("reg_rev"));
  tarn::HuffmanTable(d, limit).writeTable(ref.file("diff"));
  tarn::HuffmanTable(d, limit).writeTableReversed(ref.file("diff_rev"));
  // Compared without printing: the files are long.
  auto const same = [&](std::string const& suffix, std::string const& want) {
    EXPECT_TRUE(arttest::readFile(dir.file(prefix + suffix)) == want) << prefix + suffix;
  };
  auto const probs = [](tarn::SymsVec const& v) {
    std::string s;
    for (auto const& p : v)
      s += "(" + std::to_string(p.sym) + "," + std::to_string(p.count) + ")\n";
    return s;
  };
  same("_huff_reg.txt", arttest::readFile(ref.file("reg")));
  same("_huff_reg_rev.txt", arttest::readFile(ref.file("reg_rev")));
  same("_huff_diff.txt", arttest::readFile(ref.file("diff")));
  same("_huff_diff_rev.txt", arttest::readFile(ref.file("diff_rev")));
  same("_probs_reg.txt", probs(r));
  same("_probs_diff.txt", probs(d));
  for (unsigned order : {2u, 3u}) {
    std::string const name = tarn::predictorName(order);
    tarn::SymsVec w = tarn::residualSyms(residuals, order);
    tarn::weightCounts(w, share, 1);
    tarn::HuffmanTable(w, limit).writeTable(ref.file(name));
    tarn::HuffmanTable(w, limit).writeTableReversed(ref.file(name + "_rev"));
    same("_huff_" + name + ".txt", arttest::readFile(ref.file(name)));
    same("_huff_" + name + "_rev.txt", arttest::readFile(ref.file(name + "_rev")));
    same("_probs_" + name + ".txt", probs(w));
  }
}

TEST(TarnProbCalculator, WritesTheFilesOfEveryCodingFromTheCountsOfAllRuns) {
  ScratchDir dir;
  Digitizer d;
  d.samples = {5, 7, 6, 4101};  // 4101 counts as 5: only the 12 ADC bits are kept
  auto const r = runJob(dir, statsJob({"1 1 1", "2 1 1"}, {d}, prob_calc));
  ASSERT_EQ(r.status, 0) << r.err;
  // Two events in two runs, each sample once per event, on a start count of 1.
  auto const reg = arttest::readLines(dir.file("statsdaqV1720_probs_reg.txt"));
  ASSERT_EQ(reg.size(), 4096u);
  EXPECT_EQ(std::vector<std::string>(reg.begin(), reg.begin() + 4),
            (std::vector<std::string>{"(5,5)", "(6,3)", "(7,3)", "(0,1)"}));
  auto const diff = arttest::readLines(dir.file("statsdaqV1720_probs_diff.txt"));
  ASSERT_EQ(diff.size(), 65536u);
  // The first sample counted as itself, then the differences 2, 65535 and 4095.
  EXPECT_EQ(std::vector<std::string>(diff.begin(), diff.begin() + 5),
            (std::vector<std::string>{"(2,3)", "(5,3)", "(4095,3)", "(65535,3)", "(0,1)"}));
  expectFiles(dir, "statsdaqV1720", 12, d.samples, 2);
}

TEST(TarnProbCalculator, RunWithoutEventsAndOtherBoardKinds) {
  {
    ScratchDir dir;
    auto const r = runJob(dir, statsJob({"7"}, {}, prob_calc));
    ASSERT_EQ(r.status, 0) << r.err;
    expectFiles(dir, "statsdaqV1720", 12, {}, 0);
  }
  {
    ScratchDir dir;
    Digitizer d;
    d.samples = {16383, 16000, 3, 9};
    auto const r =
        runJob(dir, statsJob({"1 1 1"}, {d},
                             "{ module_type: TarnProbCalculator raw_label: daq instance: V1724 }",
                             "V1724"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(arttest::readLines(dir.file("statsdaqV1724_probs_reg.txt")).size(), 16384u);
    EXPECT_EQ(arttest::readLines(dir.file("statsdaqV1724_probs_diff.txt")).size(), 65536u);
    expectFiles(dir, "statsdaqV1724", 14, d.samples, 1);
  }
}

// The summary file's lines: coding -> (samples, bits), the codings in the
// order of the lines, and the smaller coding.
struct Summary {
  std::map<std::string, std::pair<uint64_t, uint64_t>> sizes;
  std::vector<std::string> order;
  std::string smaller;
};

// The first coding of fewest bits per sample in the summary, other than
// `except`.
std::string smallestExcept(Summary const& s, std::string const& except) {
  std::string best;
  for (std::string const& coding : s.order) {
    if (coding == except) continue;
    auto const [n, b] = s.sizes.at(coding);
    if (best.empty()) best = coding;
    auto const [best_n, best_b] = s.sizes.at(best);
    if (static_cast<unsigned __int128>(b) * best_n < static_cast<unsigned __int128>(best_b) * n)
      best = coding;
  }
  return best;
}

Summary readSummary(std::string const& file) {
  Summary s;
  for (std::string const& line : arttest::readLines(file)) {
    std::istringstream is(line);
    std::string coding, w1, w2, w3;
    uint64_t n = 0, b = 0;
    double per = 0;
    is >> coding;
    if (coding == "smaller") {
      is >> s.smaller;
      continue;
    }
    is >> w1 >> n >> w2 >> b >> w3 >> per;
    EXPECT_EQ(w1 + w2 + w3, "samplesbitsbits_per_sample") << line;
    EXPECT_NEAR(per, n ? static_cast<double>(b) / n : 0.0, 1e-4) << line;
    s.sizes[coding] = {n, b};
    s.order.push_back(coding);
  }
  return s;
}

// The bits that the table file codes the observed counts in.
uint64_t bitsWith(std::string const& table_file, tarn::SymsVec const& observed) {
  tarn::SymTable t;
  tarn::readTable(table_file.c_str(), t, 65536);
  uint64_t bits = 0;
  for (auto const& p : observed) bits += p.count * t.at(p.sym).bit_count_;
  return bits;
}

// One fragment's samples, seen in two events, and what they count.
struct SeenTwice {
  explicit SeenTwice(tarn::ADCCountVec const& rec) {
    d.samples.assign(rec.begin(), rec.end());
    tarn::ProbCalculator reg(12, false), diff(12, true);
    for (int t = 0; t < 2; ++t) {
      reg.apply(d.samples.data(), d.samples.data() + d.samples.size());
      diff.apply(d.samples.data(), d.samples.data() + d.samples.size());
    }
    reg.observed(obs_reg);
    diff.observed(obs_diff);
    residuals = residualCounts(d.samples, 2);
  }
  Digitizer d;
  tarn::SymsVec obs_reg, obs_diff;
  tarn::ResidualCounts residuals;
};

TEST(TarnProbCalculator, WeightedCountsAndTheExactSizesOfTheSummary) {
  // A baseline of strongly correlated noise, 3000 samples per event, 2 events.
  tarn::testing::RecordingShape quiet;
  quiet.samples = 3000;
  quiet.correlation_256 = 250;
  quiet.innovation_256 = 100;
  quiet.baseline = 400;
  SeenTwice const noise(tarn::testing::makeRecording(quiet));
  // A smooth swing, one period per channel block of 375 samples: the
  // predictor of order 2 leaves little more than the rounding.
  tarn::ADCCountVec swing(3000);
  for (std::size_t i = 0; i < swing.size(); ++i)
    swing[i] = static_cast<uint16_t>(std::lround(2000 + 1500 * std::sin(i * 2 * M_PI / 375)));
  SeenTwice const smooth(swing);
  // The start counts make the values look smaller; weighted, the differences
  // are, as they are in truth (with the best code for the samples alone).
  auto const best = [](tarn::SymsVec const& observed) {
    tarn::SymsVec own;
    for (auto const& p : observed)
      if (p.count != 0) own.push_back(p);
    std::stable_sort(own.begin(), own.end());
    return tarn::HuffmanTable(own).codedBits(observed);
  };
  EXPECT_LT(best(noise.obs_diff), best(noise.obs_reg));
  struct Case {
    SeenTwice const* data;
    char const* setting;
    double share;
    char const* smaller;
    char const* smaller_prefix_code;  // the smaller coding but lpc_ans
  };
  // Weighted, the rANS coder of the fitted predictor's residuals beats every
  // prefix code on the noise; on the smooth swing its final states (384 bits
  // for each of the two 3000-sample fragments) cost more than it saves; with
  // start counts the unseen residuals, whose weight goes to the escape, cost
  // it too much.
  for (auto const& c :
       std::vector<Case>{{&noise, "", tarn::unweighted_share, "values", "values"},
                         {&noise, "unseen_share: 1", tarn::unweighted_share, "values", "values"},
                         {&noise, "unseen_share: 0.001", 0.001, "lpc_ans", "differences"},
                         {&smooth, "unseen_share: 0.001", 0.001, "order2", "order2"}}) {
    SCOPED_TRACE(std::string(c.data == &noise ? "noise " : "swing ") + c.setting);
    ScratchDir dir;
    std::string const analyzer =
        "{ module_type: TarnProbCalculator instance: V1720 " + std::string(c.setting) + " }";
    auto const r = runJob(dir, statsJob({"1 1 1", "1 1 2"}, {c.data->d}, analyzer));
    ASSERT_EQ(r.status, 0) << r.err;
    expectFiles(dir, "statsdaqV1720", 12, c.data->d.samples, 2, c.share);
    Summary const s = readSummary(dir.file("statsdaqV1720_summary.txt"));
    ASSERT_EQ(s.sizes.size(), 6u);
    uint64_t const reg_bits = bitsWith(dir.file("statsdaqV1720_huff_reg.txt"), c.data->obs_reg);
    uint64_t const diff_bits = bitsWith(dir.file("statsdaqV1720_huff_diff.txt"), c.data->obs_diff);
    EXPECT_EQ(s.sizes.at("values"), std::make_pair(uint64_t{6000}, reg_bits));
    EXPECT_EQ(s.sizes.at("differences"), std::make_pair(uint64_t{6000}, diff_bits));
    std::string sizes =
        "values " + std::to_string(reg_bits) + ", differences " + std::to_string(diff_bits);
    for (unsigned order : {2u, 3u}) {
      std::string const name = tarn::predictorName(order);
      uint64_t const bits = bitsWith(dir.file("statsdaqV1720_huff_" + name + ".txt"),
                                     tarn::residualSyms(c.data->residuals, order));
      EXPECT_EQ(s.sizes.at(name), std::make_pair(uint64_t{6000}, bits));
      sizes += ", " + name + " " + std::to_string(bits);
    }
    // The fitted predictor's line is the exact size of its own residuals,
    // channel block by channel block, with its table.
    tarn::LpcPredictor const lpc = tarn::readLpcFile(dir.file("statsdaqV1720_lpc.txt"));
    tarn::LpcStatistics stats;
    for (int t = 0; t < 2; ++t)
      stats.addRecords(c.data->d.samples.data(),
                       c.data->d.samples.data() + c.data->d.samples.size(),
                       c.data->d.samples.size() / 8);
    tarn::SymsVec lpc_counts;
    std::vector<uint64_t> const counts = tarn::lpcResidualCounts(stats, lpc);
    for (std::size_t sym = 0; sym < counts.size(); ++sym)
      lpc_counts.emplace_back(static_cast<unsigned>(sym), counts[sym]);
    uint64_t const lpc_bits = bitsWith(dir.file("statsdaqV1720_huff_lpc.txt"), lpc_counts);
    EXPECT_EQ(s.sizes.at("lpc"), std::make_pair(uint64_t{6000}, lpc_bits));
    sizes += ", lpc " + std::to_string(lpc_bits) + " of order " + std::to_string(lpc.order());
    // The frequency table of the same residual counts, and their size with it.
    tarn::AnsFrequencies const ans = tarn::readAnsFile(dir.file("statsdaqV1720_ans_lpc.txt"));
    EXPECT_EQ(tarn::ansProblem(ans), "");
    EXPECT_TRUE(ans == tarn::buildAnsFrequencies(counts, c.share));
    // Two fragments (one per event), each with the cost of the coder's states.
    uint64_t const ans_bits = tarn::ansCodedBits(ans, counts) + 2 * tarn::ans_entry_bits;
    EXPECT_EQ(s.sizes.at("lpc_ans"), std::make_pair(uint64_t{6000}, ans_bits));
    sizes += ", lpc_ans " + std::to_string(ans_bits);
    EXPECT_EQ(s.smaller, c.smaller) << sizes;
    EXPECT_EQ(smallestExcept(s, "lpc_ans"), c.smaller_prefix_code) << sizes;
    for (char const* table : {"statsdaqV1720_huff_reg.txt", "statsdaqV1720_huff_diff.txt",
                              "statsdaqV1720_huff_order2.txt", "statsdaqV1720_huff_order3.txt",
                              "statsdaqV1720_huff_lpc.txt"})
      for (std::string const& line : arttest::readLines(dir.file(table))) {
        ASSERT_LE(std::stoul(line.substr(line.rfind(' ') + 1)),
                  c.share == 1 ? tarn::max_code_bits : tarn::weighted_code_bits)
            << table << ": " << line;
      }
  }
}

TEST(TarnProbCalculator, Errors) {
  ScratchDir dir;
  auto const bad = runJob(dir, statsJob({"1 1 1"}, {},
                                        "{ module_type: TarnProbCalculator "
                                        "instance: V1495 }"));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("invalid instance name, must be V1720 or V1724"), std::string::npos)
      << bad.err;

  // The differences file cannot be opened: the four tables are written, the
  // sample-value counts are not.
  std::filesystem::create_directory(dir.file("statsdaqV1720_probs_diff.txt"));
  auto const r = runJob(dir, statsJob({"1 1 1"}, {}, prob_calc));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no open of probs file"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("statsdaqV1720_huff_diff_rev.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("statsdaqV1720_probs_reg.txt")));
  std::filesystem::remove(dir.file("statsdaqV1720_probs_diff.txt"));

  // The frequency table cannot be written: the job fails before the summary.
  std::filesystem::create_directory(dir.file("statsdaqV1720_ans_lpc.txt"));
  auto const a = runJob(dir, statsJob({"1 1 1"}, {}, prob_calc));
  EXPECT_NE(a.status, 0);
  EXPECT_NE(a.err.find("FileOpenError"), std::string::npos) << a.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("statsdaqV1720_lpc.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("statsdaqV1720_summary.txt")));

  for (char const* share : {"0", "1.5", "-1"}) {
    auto const b = runJob(dir, statsJob({"1 1 1"}, {},
                                        "{ module_type: TarnProbCalculator "
                                        "instance: V1720 unseen_share: " +
                                            std::string(share) + " }"));
    EXPECT_NE(b.status, 0) << share;
    EXPECT_NE(b.err.find("unseen_share must be above 0 and at most 1"), std::string::npos) << b.err;
  }

  Job missing = statsJob({"1 1 1"}, {}, prob_calc, "V1724");
  auto const m = runJob(dir, missing);
  EXPECT_NE(m.status, 0);
  EXPECT_NE(m.err.find("ProductNotFound"), std::string::npos) << m.err;
}

std::string const exp_probs = "{ module_type: TarnExpProbs instance: V1720 }";

TEST(TarnExpProbs, SummaryPerFragmentAndHistogramOfTheWholeJob) {
  ScratchDir dir;
  std::vector<Digitizer> frags(4);
  frags[0].samples = {7, 0};        // runs 3 and twenty of 0
  frags[1].samples = {4095, 4095};  // no zero bit: no run, median 0
  // frags[2]: no samples
  // 2925 is 1 0 1 1 0 1 1 0 1 1 0 1 from bit 0: twice gives the runs 1 2 2 2,
  // 2 (across the two samples) 2 2 2, and a trailing one bit that is no run.
  frags[3].samples = {2925};
  frags[3].repeat = 2;
  auto const r = runJob(dir, statsJob({"1 1 1", "1 1 2", "2 1 9"}, frags, exp_probs));
  ASSERT_EQ(r.status, 0) << r.err;
  auto const sums = linesWith(r.out, "ExpProb:sum");
  ASSERT_EQ(sums.size(), 12u);
  EXPECT_EQ(
      std::vector<std::string>(sums.begin(), sums.begin() + 4),
      (std::vector<std::string>{
          "ExpProb:sum stats daq V1720 1 0 0 21 24", "ExpProb:sum stats daq V1720 1 1 0 0 24",
          "ExpProb:sum stats daq V1720 1 2 0 0 0", "ExpProb:sum stats daq V1720 1 3 2 8 24"}));
  EXPECT_EQ(sums[11], "ExpProb:sum stats daq V1720 9 3 2 8 24");
  auto const counts = linesWith(r.out, "ExpProb:counts");
  ASSERT_EQ(counts.size(), 100u);  // 50 entries at each of the two ends of run
  // Run 1 had two events: 20 runs of 0, one of 1, 7 of 2 and 1 of 3 each.
  EXPECT_EQ(counts[0], "ExpProb:counts stats 1 0 40");
  EXPECT_EQ(counts[1], "ExpProb:counts stats 1 1 2");
  EXPECT_EQ(counts[2], "ExpProb:counts stats 1 2 14");
  EXPECT_EQ(counts[3], "ExpProb:counts stats 1 3 2");
  EXPECT_EQ(counts[49], "ExpProb:counts stats 1 49 0");
  // The second run's histogram includes the first.
  EXPECT_EQ(counts[50], "ExpProb:counts stats 2 0 60");
  EXPECT_EQ(counts[52], "ExpProb:counts stats 2 2 21");
}

TEST(TarnExpProbs, LongRunsGrowTheHistogramAndUnknownBoardsAreRefused) {
  ScratchDir dir;
  Digitizer d;
  d.samples = {4095, 4095, 4095, 4095, 4095, 0};  // a run of 60
  auto const r = runJob(dir, statsJob({"1 1 1"}, {d}, exp_probs));
  ASSERT_EQ(r.status, 0) << r.err;
  auto const counts = linesWith(r.out, "ExpProb:counts");
  ASSERT_EQ(counts.size(), 61u);
  EXPECT_EQ(counts[60], "ExpProb:counts stats 1 60 1");
  EXPECT_EQ(counts[0], "ExpProb:counts stats 1 0 11");

  auto const bad = runJob(dir, statsJob({"1 1 1"}, {d},
                                        "{ module_type: TarnExpProbs "
                                        "instance: V1190 }"));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("invalid instance name, must be V1720 or V1724"), std::string::npos)
      << bad.err;
}

}  // namespace
