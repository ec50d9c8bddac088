// TarnProbCalculator and TarnExpProbs in art jobs: the six files and their
// contents, runs without events, counts kept over several runs, the summary
// and histogram lines, and rejected board kinds.
#include "CompressionJob_test.hh"

#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/SymProb.hh"

#include <gtest/gtest.h>

#include <filesystem>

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

// The six files the collector writes for samples seen `times` times each,
// built here from the same counts, so that the module's files must equal them.
void expectFiles(ScratchDir const& dir, std::string const& prefix, std::size_t bits,
                 std::vector<uint16_t> const& samples, int times) {
  tarn::ProbCalculator reg(bits, false);
  tarn::ProbCalculator diff(bits, true);
  for (int t = 0; t < times; ++t) {
    reg.apply(samples.data(), samples.data() + samples.size());
    diff.apply(samples.data(), samples.data() + samples.size());
  }
  tarn::SymsVec r, d;
  reg.get(r);
  diff.get(d);
  ScratchDir ref;
  tarn::HuffmanTable(r).writeTable(ref.file("reg"));
  tarn::HuffmanTable(r).writeTableReversed(ref.file("reg_rev"));
  tarn::HuffmanTable(d).writeTable(ref.file("diff"));
  tarn::HuffmanTable(d).writeTableReversed(ref.file("diff_rev"));
  // Compared without printing: the files are long.
  auto const same = [&](std::string const& suffix, std::string const& want) {
    EXPECT_TRUE(arttest::readFile(dir.file(prefix + suffix)) == want) << prefix + suffix;
  };
  auto const probs = [](tarn::SymsVec const& v) {
    std::string s;
    for (auto const& p : v) s += "(" + std::to_string(p.sym) + "," + std::to_string(p.count) + ")\n";
    return s;
  };
  same("_huff_reg.txt", arttest::readFile(ref.file("reg")));
  same("_huff_reg_rev.txt", arttest::readFile(ref.file("reg_rev")));
  same("_huff_diff.txt", arttest::readFile(ref.file("diff")));
  same("_huff_diff_rev.txt", arttest::readFile(ref.file("diff_rev")));
  same("_probs_reg.txt", probs(r));
  same("_probs_diff.txt", probs(d));
}

TEST(TarnProbCalculator, WritesSixFilesFromTheCountsOfAllRuns) {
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
    auto const r = runJob(dir, statsJob({"1 1 1"}, {d},
                                        "{ module_type: TarnProbCalculator raw_label: daq instance: V1724 }",
                                        "V1724"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(arttest::readLines(dir.file("statsdaqV1724_probs_reg.txt")).size(), 16384u);
    EXPECT_EQ(arttest::readLines(dir.file("statsdaqV1724_probs_diff.txt")).size(), 65536u);
    expectFiles(dir, "statsdaqV1724", 14, d.samples, 1);
  }
}

TEST(TarnProbCalculator, Errors) {
  ScratchDir dir;
  auto const bad = runJob(dir, statsJob({"1 1 1"}, {}, "{ module_type: TarnProbCalculator "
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
  EXPECT_EQ(std::vector<std::string>(sums.begin(), sums.begin() + 4),
            (std::vector<std::string>{"ExpProb:sum stats daq V1720 1 0 0 21 24",
                                      "ExpProb:sum stats daq V1720 1 1 0 0 24",
                                      "ExpProb:sum stats daq V1720 1 2 0 0 0",
                                      "ExpProb:sum stats daq V1720 1 3 2 8 24"}));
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

  auto const bad = runJob(dir, statsJob({"1 1 1"}, {d}, "{ module_type: TarnExpProbs "
                                                         "instance: V1190 }"));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("invalid instance name, must be V1720 or V1724"), std::string::npos)
      << bad.err;
}

}  // namespace
