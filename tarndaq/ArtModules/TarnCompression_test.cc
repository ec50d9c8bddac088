// TarnCompression and TarnDecompression in art jobs: the per-fragment lines,
// the record file over two runs, events without input, round trips of sample
// values, differences and predictor residuals with tables built from the
// data (prefix codes and a frequency table), and the configuration and data
// errors.
#include "CompressionJob_test.hh"

#include "tarndaq/Compression/Ans.hh"
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/Lpc.hh"
#include "tarndaq/Compression/Predictor.hh"
#include "tarndaq/Compression/SymProb.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

using comptest::Digitizer;
using comptest::fragmentsProducer;
using comptest::Job;
using comptest::linesWith;
using comptest::runJob;
using comptest::ScratchDir;

// Extra parameters go last because a key repeated in a FHiCL table takes its later value. A caller
// can thus override a default, as "instance_name: V1742" does in the error cases.
std::string compressor(std::string const& extra) {
  return "{ module_type: TarnCompression instance_name: V1720 "
         "table_file: \"t12.txt\" use_diffs: false " +
         extra + " }";
}

// The input label is fixed to "huff", so a job using this block must give that name to the
// compressor whose output is to be read back.
std::string decompressor(std::string const& table) {
  return "{ module_type: TarnDecompression compressed_label: huff instance_name: V1720 "
         "table_file: \"" +
         table + "\" }";
}

// Noise around a baseline, with a few pulses: samples shaped like detector
// data, deterministic.
std::vector<uint16_t> waveform(std::size_t n, unsigned seed) {
  std::vector<uint16_t> out(n);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every run and the
  // tables built from it fit the data.
  uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // The top byte modulo 7 is 0 to 6, which puts the noise between 3597 and 3603.
    int v = 3600 + static_cast<int>((x >> 24) % 7) - 3;
    // Samples 101 to 109 of every 250 are lowered by 400 to 449. The smallest possible value is
    // 3597 - 449 = 3148, so all samples stay inside the 12-bit range.
    if (i % 250 > 100 && i % 250 < 110) v -= 400 + static_cast<int>((x >> 16) % 50);
    out[i] = static_cast<uint16_t>(v);
  }
  return out;
}

// Writes Huffman tables of the sample values, the differences and the
// predictor residuals of orders 2 and 3 of frags into dir (reg.txt, diff.txt,
// order2.txt, order3.txt). Every one of the 65536 residual symbols gets a code
// (a start count of 1), so these tables code whatever residuals the
// compressor's channel blocks give.
void writeTables(ScratchDir const& dir, std::vector<Digitizer> const& frags) {
  tarn::ProbCalculator reg(12, false);
  tarn::ProbCalculator diff(12, true);
  tarn::ResidualCounts residuals;
  for (auto const& f : frags) {
    reg.apply(f.samples.data(), f.samples.data() + f.samples.size());
    diff.apply(f.samples.data(), f.samples.data() + f.samples.size());
    residuals.add(f.samples.data(), f.samples.data() + f.samples.size());
  }
  tarn::SymsVec r, d;
  reg.get(r);
  diff.get(d);
  tarn::HuffmanTable(r).writeTable(dir.file("reg.txt"));
  tarn::HuffmanTable(d).writeTable(dir.file("diff.txt"));
  for (unsigned order : {2u, 3u}) {
    tarn::SymsVec w = tarn::residualSyms(residuals, order);
    tarn::weightCounts(w, tarn::unweighted_share, 1);
    tarn::HuffmanTable(w).writeTable(dir.file(tarn::predictorName(order) + ".txt"));
  }
  // A fitted predictor (lpc.txt), the table of its residuals (lpc_table.txt)
  // and their frequency table (lpc_ans.txt).
  tarn::LpcStatistics stats;
  for (auto const& f : frags)
    stats.addRecords(f.samples.data(), f.samples.data() + f.samples.size(), 0);
  tarn::LpcPredictor const lpc{12, {6000, -2500, 700, -104}};
  tarn::writeLpcFile(dir.file("lpc.txt"), lpc);
  tarn::SymsVec w;
  std::vector<std::uint64_t> const counts = tarn::lpcResidualCounts(stats, lpc);
  for (std::size_t s = 0; s < counts.size(); ++s)
    w.emplace_back(static_cast<unsigned>(s), counts[s]);
  tarn::weightCounts(w, tarn::unweighted_share, 1);
  tarn::HuffmanTable(w).writeTable(dir.file("lpc_table.txt"));
  tarn::writeAnsFile(tarn::buildAnsFrequencies(counts, 0.001), dir.file("lpc_ans.txt"));
}

TEST(TarnCompression, PerFragmentLinesAndRecordsOfEveryRun) {
  ScratchDir dir;
  dir.write("t12.txt", comptest::fixedTable(4096));
  Digitizer eight;  // 8 samples: 4 payload words, 96 code bits in 2 words
  eight.board = 3;
  eight.samples = {1, 2, 3, 4, 4095, 0, 7, 8};
  Digitizer empty;  // event_size 4: the header only
  empty.board = 5;
  Job job;
  // Each string is run, subrun and event. Two events in run 1 and one in run 2 make endRun execute
  // twice, which the record file checks below depend on.
  job.source = comptest::runsSource({"1 1 1", "1 1 2", "2 1 5"});
  job.producers = "daq: " + fragmentsProducer({eight, empty}) +
                  "\nhuff: " + compressor("perf_print: true record_compression: true");
  job.analyzers = "dump: { module_type: TarnTestDump compressed: [\"huff:V1720\"] }";
  job.path = "daq, huff";
  job.end_path = "dump";
  auto const r = runJob(dir, job);
  ASSERT_EQ(r.status, 0) << r.err;
  // The last two numbers are uncompressed/compressed and its inverse, in 64-bit words. The first
  // fragment gives 4/2 = 2 and 0.5. The header-only one has 2 payload words and no coded words, so
  // the floating-point division 2/0 prints "inf" and 0/2 prints 0. The lines end with a blank,
  // which the expected strings keep.
  EXPECT_EQ(linesWith(r.out, "Compression"),
            (std::vector<std::string>{
                "Compression huff V1720 daq 1 0 2 0.5 ", "Compression huff V1720 daq 1 1 inf 0 ",
                "Compression huff V1720 daq 2 0 2 0.5 ", "Compression huff V1720 daq 2 1 inf 0 ",
                "Compression huff V1720 daq 5 0 2 0.5 ", "Compression huff V1720 daq 5 1 inf 0 "}));
  auto const dump = linesWith(r.out, "TestDump");
  // Three events with one product line and two entry lines each.
  ASSERT_EQ(dump.size(), 9u);
  EXPECT_EQ(dump[0], "TestDump comp huff:V1720 1 size 2 bits 12 bias 0 algo 0");
  // Eight samples at 12 bits make 96 bits, rounded up to (96 + 63) / 64 = 2 words.
  EXPECT_EQ(dump[1], "TestDump entry huff:V1720 1 0 words 2 bits 96");
  EXPECT_EQ(dump[2], "TestDump entry huff:V1720 1 1 words 0 bits 0");

  // One record file, holding the records of every run (added at each end of run).
  std::vector<std::string> files;
  // The name contains the process id of the job, which the test does not know, so the file is
  // found by its prefix.
  for (auto const& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("compression_stats_", 0) == 0)
      files.push_back(e.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  // The prefix "compression_stats_" is 18 characters long and ".txt" is 4; what lies between must
  // be the process id, digits only.
  std::string const pid = files[0].substr(18, files[0].size() - 18 - 4);
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".txt");
  EXPECT_TRUE(!pid.empty() && std::all_of(pid.begin(), pid.end(), ::isdigit)) << files[0];
  // "1 1 1 3 4 2" is run 1, subrun 1, event 1, fragment id 3, 4 words before and 2 after. The
  // lines of run 1 are still present after run 2 because the module truncates the file but keeps
  // its list of records.
  EXPECT_EQ(arttest::readLines(dir.file(files[0])),
            (std::vector<std::string>{"1 1 1 3 4 2", "1 1 1 5 2 0", "1 1 2 3 4 2", "1 1 2 5 2 0",
                                      "2 1 5 3 4 2", "2 1 5 5 2 0"}));
  EXPECT_EQ(linesWith(r.err, "Attempting to open file: " + files[0]).size(), 2u);
}

// Two compressors in one job share the process's record file: each adds the
// records of every run, and neither truncates what the other wrote.
TEST(TarnCompression, TwoCompressorsAddToOneRecordFile) {
  ScratchDir dir;
  dir.write("t12.txt", comptest::fixedTable(4096));
  Digitizer eight;  // 4 words: 96 code bits in 2 words
  eight.board = 3;
  eight.samples = {1, 2, 3, 4, 4095, 0, 7, 8};
  Digitizer four;  // 3 words: 48 code bits in 1 word
  four.board = 7;
  four.samples = {9, 10, 11, 12};
  Job job;
  job.source = comptest::runsSource({"1 1 1", "2 1 5", "3 1 7"});
  job.producers = "daq: " + fragmentsProducer({eight}) + "\nother: " + fragmentsProducer({four}) +
                  "\nhuff: " + compressor("record_compression: true") +
                  "\nhuff2: " + compressor("raw_label: other record_compression: true");
  job.path = "daq, other, huff, huff2";
  auto const r = runJob(dir, job);
  ASSERT_EQ(r.status, 0) << r.err;

  std::string const name = "compression_stats_";
  std::vector<std::string> files;
  for (auto const& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind(name, 0) == 0)
      files.push_back(e.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  std::vector<std::string> lines = arttest::readLines(dir.file(files[0]));
  // Appended run by run: the run numbers never go down.
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [](auto const& a, auto const& b) {
    return std::stoi(a) < std::stoi(b);
  })) << arttest::readFile(dir.file(files[0]));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"1 1 1 3 4 2", "1 1 1 7 3 1", "2 1 5 3 4 2",
                                             "2 1 5 7 3 1", "3 1 7 3 4 2", "3 1 7 7 3 1"}));
}

TEST(TarnCompression, EventWithoutInputGetsNoProductAndTheJobGoesOn) {
  ScratchDir dir;
  dir.write("t12.txt", comptest::fixedTable(4096));
  Digitizer d;
  d.samples = {5, 6};
  Job job;
  job.source = "{ module_type: EmptyEvent numberEvents: 2 }";
  // The last argument limits the fragments to event 2, so event 1 reaches the compressor without
  // input.
  job.producers = "daq: " + fragmentsProducer({d}, "V1720", {2}) + "\nhuff: " + compressor("");
  job.analyzers = "dump: { module_type: TarnTestDump compressed: [\"huff:V1720\"] }";
  job.path = "daq, huff";
  job.end_path = "dump";
  auto const r = runJob(dir, job);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Run 1, subrun 1, event 1 has no V1720 data."), std::string::npos) << r.err;
  // The compressor returns before creating a product for event 1, and event 2 is still compressed,
  // so a missing input does not affect later events.
  EXPECT_EQ(linesWith(r.out, "TestDump missing huff:V1720 1").size(), 1u);
  EXPECT_EQ(linesWith(r.out, "TestDump comp huff:V1720 2 size 1").size(), 1u);
}

// Compresses fragments shaped like detector data with tables built from them,
// decompresses them in the same job and compares them with the originals. The
// 1998 samples of the second fragment make channel blocks of 249 samples and
// a short last block of 6.
TEST(TarnCompression, RoundTripOfEveryCoding) {
  ScratchDir dir;
  std::vector<Digitizer> frags(3);
  frags[0].board = 0;
  frags[0].samples = waveform(2000, 1);
  frags[0].metadata_serial = 77;
  frags[1].board = 1;
  frags[1].samples = waveform(1998, 2);  // event_size 1003: the payload ends with 4 spare bytes
  frags[2].board = 2;                    // no samples
  writeTables(dir, frags);
  struct Coding {
    char const* setting;  // added to the compressor's configuration
    char const* table;
    char const* product;  // symbol width and bias in the product
    double ratio;         // the compressed share of the first fragment stays below
  };
  // Noise of a few counts codes in well under the 16 bits a sample takes;
  // less so with 16-bit symbols here, whose table also gives a code to each
  // of the 65536 symbols these few samples never show. The frequency table
  // escapes those instead, so its residuals code in less than half of that.
  std::vector<Coding> const codings = {
      {"use_diffs: false", "reg.txt", "12 bias 0", 0.35},
      {"use_diffs: true", "diff.txt", "16 bias 1", 0.6},
      {"use_diffs: true coding: \"diffs\"", "diff.txt", "16 bias 1", 0.6},
      {"use_diffs: false coding: \"order2\"", "order2.txt", "16 bias 2", 0.6},
      {"use_diffs: false coding: \"order3\"", "order3.txt", "16 bias 3", 0.7},
      {"use_diffs: false coding: \"lpc\" lpc_file: \"lpc.txt\"", "lpc_table.txt", "16 bias 4", 0.7},
      {"use_diffs: false coding: \"lpc_ans\" lpc_file: \"lpc.txt\"", "lpc_ans.txt", "16 bias 5",
       0.3},
  };
  for (auto const& c : codings) {
    SCOPED_TRACE(c.setting);
    std::string const table = c.table;
    Job job;
    job.producers = "daq: " + fragmentsProducer(frags) +
                    "\nhuff: { module_type: TarnCompression instance_name: "
                    "V1720 table_file: \"" +
                    table + "\" " + c.setting +
                    " perf_print: true }\nunhuff: " + decompressor(table);
    job.analyzers =
        "cmp: { module_type: TarnTestCompare expected: \"daq:V1720\" actual: \"unhuff:V1720\" }\n"
        "dump: { module_type: TarnTestDump compressed: [\"huff:V1720\"] fragments: "
        "[\"unhuff:V1720\"] }";
    job.path = "daq, huff, unhuff";
    job.end_path = "cmp, dump";
    auto const r = runJob(dir, job);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesWith(r.out, "TestCompare unhuff:V1720 events 1 fragments 3 differing 0").size(),
              1u)
        << r.out;
    EXPECT_EQ(linesWith(r.out, std::string("TestDump comp huff:V1720 1 size 3 bits ") + c.product +
                                   " algo 0")
                  .size(),
              1u)
        << r.out;
    auto const frag_lines = linesWith(r.out, "TestDump frag unhuff:V1720");
    ASSERT_EQ(frag_lines.size(), 3u);
    EXPECT_NE(frag_lines[0].find("1 0 seq 1 fid 0 md 77 payload 502 samples 2000 gap 0"),
              std::string::npos);
    EXPECT_NE(frag_lines[1].find("md - payload 502 samples 1998 gap 4"), std::string::npos);
    EXPECT_NE(frag_lines[2].find("payload 2 samples 0 gap 0"), std::string::npos);
    auto const lines = linesWith(r.out, "Compression huff V1720 daq 1 0 ");
    ASSERT_EQ(lines.size(), 1u);
    double const ratio = std::stod(lines[0].substr(lines[0].rfind(' ', lines[0].size() - 2)));
    EXPECT_LT(ratio, c.ratio) << lines[0];
  }
}

// One failing job: the complete compressor block, the fragments fed to it and a text that its
// error output must contain.
struct ErrorCase {
  std::string name;
  std::string compressor;
  std::vector<Digitizer> frags;
  std::string expected;  // in the standard error
};

TEST(TarnCompression, ConfigurationAndDataErrorsEndTheJob) {
  Digitizer ok;
  ok.samples = {1, 2, 3, 4};
  Digitizer beyond = ok;  // the header announces more words than the payload holds
  beyond.event_size = 40;
  Digitizer big = ok;  // a sample beyond 12 bits has no code in the table
  big.samples = {1, 2, 4096, 4};
  Digitizer down = ok;  // falling samples: differences modulo 65536 beyond 12 bits
  down.samples = {4, 3, 2, 1};
  std::vector<ErrorCase> const cases{
      {"unknown board kind",
       compressor("instance_name: V1742"),
       {ok},
       "invalid instance name given"},
      {"table read before the board kind is checked",
       compressor("instance_name: V1742 table_file: \"none.txt\""),
       {ok},
       "Unable to open file none.txt"},
      {"missing table", compressor("table_file: \"none.txt\""), {ok}, "FileOpenError"},
      {"table that is a directory",
       compressor("table_file: \"/tmp\""),
       {ok},
       "Unable to open file /tmp: not a regular file"},
      {"table that is a device",
       compressor("table_file: \"/dev/zero\""),
       {ok},
       "Unable to open file /dev/zero: not a regular file"},
      {"header beyond the payload", compressor(""), {beyond}, "BadFragment"},
      {"sample without a code", compressor(""), {big}, "CompressionTable"},
      {"differences need a 16-bit table",
       compressor("use_diffs: true"),
       {down},
       "CompressionTable"},
      {"a predictor needs a 16-bit table",
       compressor("coding: \"order2\""),
       {down},
       "CompressionTable"},
      {"coding that contradicts use_diffs",
       compressor("use_diffs: true coding: \"order3\""),
       {ok},
       "coding \"order3\" contradicts use_diffs: true"},
      {"differences without use_diffs",
       compressor("coding: \"differences\""),
       {ok},
       "coding \"differences\" contradicts use_diffs: false"},
      {"unknown coding", compressor("coding: \"order4\""), {ok}, "coding mode 'order4' is none of"},
      {"lpc without its predictor file",
       compressor("coding: \"lpc\""),
       {ok},
       "coding \"lpc\" needs lpc_file"},
      {"a predictor file for another coding",
       compressor("coding: \"order2\" lpc_file: \"lpc.txt\""),
       {ok},
       "lpc_file is given for coding \"order2\""},
      {"missing predictor file",
       compressor("coding: \"lpc\" lpc_file: \"none_lpc.txt\""),
       {ok},
       "none_lpc.txt"},
      {"hostile predictor file",
       compressor("coding: \"lpc\" lpc_file: \"bad_lpc.txt\""),
       {ok},
       "bad_lpc.txt', line 2: 'shift' needs an integer 0 .. 20"},
      {"lpc_ans without its predictor file",
       compressor("table_file: \"f.txt\" coding: \"lpc_ans\""),
       {ok},
       "coding \"lpc_ans\" needs lpc_file"},
      {"lpc_ans coding differences",
       compressor("table_file: \"f.txt\" use_diffs: true coding: \"lpc_ans\" lpc_file: "
                  "\"lpc.txt\""),
       {ok},
       "coding \"lpc_ans\" contradicts use_diffs: true"},
      {"lpc_ans with a prefix-code table",
       compressor("coding: \"lpc_ans\" lpc_file: \"lpc.txt\""),
       {ok},
       "coding \"lpc_ans\" codes with an ANS frequency table (an \"ans_frequencies\" file), but "
       "table_file 't12.txt' is a prefix-code table"},
      {"lpc with a frequency table",
       compressor("table_file: \"f.txt\" coding: \"lpc\" lpc_file: \"lpc.txt\""),
       {ok},
       "coding \"lpc\" codes with a prefix-code table, but table_file 'f.txt' is an ANS "
       "frequency table"},
      {"hostile frequency file",
       compressor("table_file: \"bad_f.txt\" coding: \"lpc_ans\" lpc_file: \"lpc.txt\""),
       {ok},
       "bad_f.txt', line 2: a bad escape frequency"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("t12.txt", comptest::fixedTable(4096));
    dir.write("lpc.txt", "order 1\nshift 0\ncoefficients 1\n");
    dir.write("bad_lpc.txt", "order 1\nshift 99\ncoefficients 1\n");
    tarn::writeAnsFile(tarn::buildAnsFrequencies({5, 3, 1}, 0.001), dir.file("f.txt"));
    dir.write("bad_f.txt", "ans_frequencies scale_bits 12\nescape 5000\n");
    Job job;
    job.producers = "daq: " + fragmentsProducer(c.frags) + "\nhuff: " + c.compressor;
    job.path = "daq, huff";
    auto const r = runJob(dir, job);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
  }
}

TEST(TarnCompression, TableFoundOnTheConfiguredSearchPath) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("tables"));
  dir.write("tables/t12.txt", comptest::fixedTable(4096));
  Digitizer d;
  d.samples = {9, 8, 7, 6};
  Job job;
  job.producers = "daq: " + fragmentsProducer({d}) + "\nhuff: " + compressor("") +
                  "\nunhuff: " + decompressor("t12.txt") +
                  "\nhuff2: " + compressor("table_file_path: \"./tables\"");
  job.analyzers =
      "cmp: { module_type: TarnTestCompare expected: \"daq:V1720\" actual: "
      "\"unhuff:V1720\" }";
  job.path = "daq, huff, unhuff, huff2";
  job.end_path = "cmp";
  auto const r =
      runJob(dir, job, {{"TARNDAQ_CONFIG_PATH", dir.file("none") + ":" + dir.file("tables")}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesWith(r.out, "TestCompare unhuff:V1720 events 1 fragments 1 differing 0").size(),
            1u);
}

}  // namespace
