// The compression chain on simulated events, as three art jobs: gather code
// statistics and write the tables; simulate again with the same seed, compress
// with each table (sample values, differences, the predictors of orders 2 and
// 3, the fitted predictor with its prefix code and with its rANS frequency
// table) and write raw and compressed products to a data file; read the
// file, decompress (with the table recorded in the file, checked against the
// named table file of a prefix code) and compare every rebuilt fragment with
// the stored raw one bit for bit.
#include "CompressionJob_test.hh"

#include <gtest/gtest.h>

namespace {

using comptest::Job;
using comptest::linesWith;
using comptest::runJob;
using comptest::ScratchDir;

std::string const simulation =
    "{ module_type: TarnDetectorSim seed: 11 numberEvents: 6 boards: 2 record_length: 400 "
    "noise_pool_samples: 4096 }";

std::string compressor(std::string const& table, std::string const& coding) {
  return "{ module_type: TarnCompression instance_name: V1720 table_file: \"" + table +
         "\" use_diffs: " + (coding == "differences" ? "true" : "false") + " coding: \"" + coding +
         "\" perf_print: true" +
         (coding.rfind("lpc", 0) == 0 ? std::string(" lpc_file: \"probsdaqV1720_lpc.txt\"") : "") +
         " }";
}

// The decompressor takes the recorded table; an empty `table` names no file.
std::string decompressor(std::string const& label, std::string const& table) {
  return "{ module_type: TarnDecompression compressed_label: " + label + " instance_name: V1720" +
         (table.empty() ? std::string() : " table_file: \"" + table + "\"") + " }";
}

// The table file the statistics job wrote for coding.
std::string tableFile(std::string const& coding) {
  if (coding == "lpc_ans") return "probsdaqV1720_ans_lpc.txt";
  if (coding == "values") return "probsdaqV1720_huff_reg.txt";
  if (coding == "differences") return "probsdaqV1720_huff_diff.txt";
  return "probsdaqV1720_huff_" + coding + ".txt";
}

std::string comparison(std::string const& label) {
  return "{ module_type: TarnTestCompare expected: \"daq:V1720\" actual: \"" + label + ":V1720\" }";
}

TEST(CompressionChain, SimulateBuildTablesCompressStoreReadDecompressCompare) {
  ScratchDir dir;
  Job tables;
  tables.process = "Tables";
  tables.source = simulation;
  tables.analyzers = "probs: { module_type: TarnProbCalculator instance: V1720 }";
  tables.end_path = "probs";
  auto const t = runJob(dir, tables);
  ASSERT_EQ(t.status, 0) << t.err;

  // One compressed product per file: a data file whose events hold two
  // products of one type and instance under different labels cannot be read
  // back yet (the input declares them as a duplicate).
  for (std::string const coding : {"values", "differences", "order2", "order3", "lpc", "lpc_ans"}) {
    SCOPED_TRACE(coding);
    std::string const table = tableFile(coding);
    std::string const file = coding + ".art";
    Job compress;
    compress.process = "Compress";
    compress.source = simulation;
    compress.producers = "huff: " + compressor(table, coding);
    compress.path = "huff";
    compress.end_path = "out";
    compress.outputs = "out: { module_type: RootOutput fileName: \"" + file + "\" }";
    auto const c = runJob(dir, compress);
    ASSERT_EQ(c.status, 0) << c.err;
    // Two boards in six events.
    auto const ratios = linesWith(c.out, "Compression huff V1720 daq ");
    ASSERT_EQ(ratios.size(), 12u);
    for (auto const& line : ratios) {
      double const ratio = std::stod(line.substr(line.rfind(' ', line.size() - 2)));
      EXPECT_LT(ratio, 0.6) << line;  // noise of a few counts: well under 16 bits a sample
    }

    Job decompress;
    decompress.process = "Decompress";
    decompress.source = "{ module_type: RootInput fileNames: [\"" + file + "\"] }";
    decompress.producers =
        "unhuff: " + decompressor("huff", coding == "lpc_ans" ? std::string() : table);
    decompress.analyzers = "cmp: " + comparison("unhuff");
    decompress.path = "unhuff";
    decompress.end_path = "cmp";
    auto const d = runJob(dir, decompress);
    ASSERT_EQ(d.status, 0) << d.err << d.out;
    EXPECT_EQ(linesWith(d.out, "TestCompare unhuff:V1720 events 6 fragments 12 differing 0").size(),
              1u)
        << d.out;
  }
}

}  // namespace
