// TarnDecompression and TarnExpDecomp on hand-made compressed products: which
// bias decodes values, differences and predictor residuals and which are
// refused, streams with fewer or more samples than the header
// announces, damaged entries, empty and missing products, and exponential-code
// round trips.
#include "CompressionJob_test.hh"

#include <gtest/gtest.h>

namespace {

using comptest::Digitizer;
using comptest::fragmentsProducer;
using comptest::Job;
using comptest::linesWith;
using comptest::runJob;
using comptest::ScratchDir;

// The four-symbol table 0 -> 0, 1 -> 10, 2 -> 110, 3 -> 111 (table form).
std::string const small_table = "0 0 1\n1 2 2\n2 6 3\n3 7 3\n";

Digitizer withSamples(std::size_t n) {
  Digitizer d;
  d.board = 4;
  d.samples.assign(n, 0);
  return d;
}

// A job: raw fragments under "raw", a TarnTestCompressed labelled "comp"
// configured by `compressed`, `decomp` (a decompressor labelled "unz") and a
// dump of its output.
Job decompressJob(std::vector<Digitizer> const& frags, std::string const& compressed,
                  std::string const& decomp) {
  Job job;
  job.producers = "raw: " + fragmentsProducer(frags) +
                  "\ncomp: { module_type: TarnTestCompressed fragments: \"raw:V1720\" " +
                  compressed + " }\nunz: " + decomp;
  job.analyzers = "dump: { module_type: TarnTestDump fragments: [\"unz:V1720\"] }";
  job.path = "raw, comp, unz";
  job.end_path = "dump";
  return job;
}

std::string const table_decomp =
    "{ module_type: TarnDecompression compressed_label: comp instance_name: V1720 "
    "table_file: \"small.txt\" }";
std::string const exp_decomp =
    "{ module_type: TarnExpDecomp compressed_label: comp instance_name: V1720 }";

struct DecodeCase {
  std::string name;
  std::string decomp;
  std::size_t samples;     // announced by the header
  std::string compressed;  // TarnTestCompressed settings
  std::string dump;        // expected tail of the dump line, or "" for a failing job
  std::string error;       // expected in the standard error of a failing job
};

TEST(Decompression, DecodesEntriesIntoTheAnnouncedSamplesOnly) {
  std::string const diff_stream = "entries: [ { index: 0 words: [21] bits: 7 } ]";
  std::string const four_values = "entries: [ { index: 0 words: [249] bits: 9 } ]";
  std::string const pod_stream = "bits: 4 entries: [ { index: 0 words: [97246] bits: 17 } ]";
  std::vector<DecodeCase> const cases{
      {"bias 1 decodes differences", table_decomp, 4, "bias: 1 " + diff_stream,
       "payload 3 samples 4 gap 0 : 1 2 3 3", ""},
      {"bias 0 decodes values", table_decomp, 4, "bias: 0 " + diff_stream,
       "payload 3 samples 4 gap 0 : 1 1 1 0", ""},
      {"negative bias decodes values", table_decomp, 4, "bias: -1 " + diff_stream,
       "payload 3 samples 4 gap 0 : 1 1 1 0", ""},
      // The residuals 1 1 1 0 of one record (4 samples, fewer than the 8
      // channels: one block): 1, then 1 + 1, 1 + 2*2 - 1, 0 + 2*4 - 2 ...
      {"bias 2 decodes order-2 residuals", table_decomp, 4, "bits: 16 bias: 2 " + diff_stream,
       "payload 3 samples 4 gap 0 : 1 2 4 6", ""},
      // ... and for order 3 the last is 0 + 3*4 - 3*2 + 1.
      {"bias 3 decodes order-3 residuals", table_decomp, 4, "bits: 16 bias: 3 " + diff_stream,
       "payload 3 samples 4 gap 0 : 1 2 4 7", ""},
      // 16 samples in 8 channel blocks of 2, each predicted from its own start:
      // the residuals 1 1 per block give 1 2 in every block (the dump shows the
      // first 8 samples).
      {"bias 2 predicts each channel block on its own", table_decomp, 16,
       "bits: 16 bias: 2 entries: [ { index: 0 words: [1431655765] bits: 32 } ]",
       "payload 6 samples 16 gap 0 : 1 2 1 2 1 2 1 2", ""},
      {"unknown bias is refused", table_decomp, 4, "bits: 16 bias: 4 " + diff_stream, "",
       "UnknownCodingMode"},
      {"unknown bias is refused, naming the product and the bias", table_decomp, 4,
       "bits: 16 bias: 17 " + diff_stream, "", "compressed product comp:V1720 in run "},
      {"a predictor with 12-bit symbols is refused", table_decomp, 4,
       "bits: 12 bias: 2 " + diff_stream, "", "with a symbol width of 12 bits"},
      {"the exponential decoder refuses predictor residuals", exp_decomp, 4,
       "bits: 16 bias: 3 " + diff_stream, "", "UnknownCodingMode"},
      {"the exponential decoder refuses the fitted predictor's residuals", exp_decomp, 4,
       "bits: 16 bias: 4 " + diff_stream, "", "decompress it with TarnDecompression"},
      {"bias 5 without the predictor it names is refused", table_decomp, 4,
       "bits: 16 bias: 5 " + diff_stream, "", "names the fitted predictor (bias 5)"},
      {"the exponential decoder refuses residuals coded with frequencies", exp_decomp, 4,
       "bits: 16 bias: 5 " + diff_stream, "", "(bias 5), predictor residuals coded with a table"},
      {"the exponential decoder refuses an unknown bias", exp_decomp, 4,
       "bits: 16 bias: 9 " + diff_stream, "", "which this build does not know"},
      {"the exponential decoder ignores bias 1 as it always has", exp_decomp, 6,
       "bias: 1 " + pod_stream, "payload 4 samples 6 gap 4 : 1 2 4 8 0 0", ""},
      {"short stream leaves zeros", table_decomp, 6, four_values,
       "payload 4 samples 6 gap 4 : 1 0 3 2 0 0", ""},
      {"long stream is refused", table_decomp, 2, four_values, "", "out_ptr != out_end"},
      {"bit count beyond the words", table_decomp, 4,
       "entries: [ { index: 0 words: [21] bits: 65 } ]", "", "BadCompressedProduct"},
      {"exponential code", exp_decomp, 6, pod_stream, "payload 4 samples 6 gap 4 : 1 2 4 8 0 0",
       ""},
      {"long exponential stream is refused", exp_decomp, 2, pod_stream, "", "DecodeError"},
      {"exponential bit count beyond the words", exp_decomp, 4,
       "bits: 4 entries: [ { index: 0 words: [16] bits: 200 } ]", "", "BadCompressedProduct"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("small.txt", small_table);
    auto const r = runJob(dir, decompressJob({withSamples(c.samples)}, c.compressed, c.decomp));
    if (c.dump.empty()) {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    auto const lines = linesWith(r.out, "TestDump frag unz:V1720 1 0 seq 1 fid 4 md - ");
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].substr(lines[0].find("payload")), c.dump);
  }
}

TEST(Decompression, EmptyProductGivesAnEmptyVectorAndAMissingOneFails) {
  for (std::string const& decomp : {table_decomp, exp_decomp}) {
    ScratchDir dir;
    dir.write("small.txt", small_table);
    Job job = decompressJob({}, "", decomp);
    job.analyzers +=
        "\ncmp: { module_type: TarnTestCompare expected: \"raw:V1720\" actual: "
        "\"unz:V1720\" }";
    job.end_path = "dump, cmp";
    auto const r = runJob(dir, job);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesWith(r.out, "TestCompare unz:V1720 events 1 fragments 0 differing 0").size(), 1u)
        << r.out;

    // The compressed product is made under another instance name only.
    Job missing = decompressJob({withSamples(2)}, "instance: V1724", decomp);
    auto const m = runJob(dir, missing);
    EXPECT_NE(m.status, 0);
    EXPECT_NE(m.err.find("ProductNotFound"), std::string::npos) << m.err;
  }
}

// Exponential-code streams made from the samples and decoded again, the
// compressed product read from the default label "daq".
TEST(Decompression, ExponentialCodeRoundTripFromTheDefaultLabel) {
  ScratchDir dir;
  std::vector<Digitizer> frags(4);
  frags[0].samples = {512, 513, 511, 0, 4095, 7, 3600, 3601};
  frags[0].metadata_serial = 31;
  frags[1].board = 1;
  frags[1].samples = {4095, 4095};  // a single run: the 0 bit after it falls beyond the samples
  frags[2].board = 2;               // no samples: the header alone
  frags[3].board = 3;
  for (unsigned i = 0; i < 1998; ++i)
    frags[3].samples.push_back(static_cast<uint16_t>(i * 37 % 4096));
  Job job;
  job.producers = "raw: " + fragmentsProducer(frags) +
                  "\ndaq: { module_type: TarnTestCompressed fragments: \"raw:V1720\" code: pod "
                  "bits: 12 algo: 1 }\nunpod: { module_type: TarnExpDecomp instance_name: V1720 }";
  job.analyzers =
      "cmp: { module_type: TarnTestCompare expected: \"raw:V1720\" actual: \"unpod:V1720\" }\n"
      "dump: { module_type: TarnTestDump fragments: [\"unpod:V1720\"] max_samples: 2 }";
  job.path = "raw, daq, unpod";
  job.end_path = "cmp, dump";
  auto const r = runJob(dir, job);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesWith(r.out, "TestCompare unpod:V1720 events 1 fragments 4 differing 0").size(), 1u)
      << r.out;
  EXPECT_EQ(
      linesWith(r.out, "TestDump frag unpod:V1720"),
      (std::vector<std::string>{
          "TestDump frag unpod:V1720 1 0 seq 1 fid 0 md 31 payload 4 samples 8 gap 0 : 512 513",
          "TestDump frag unpod:V1720 1 1 seq 1 fid 1 md - payload 3 samples 2 gap 4 : 4095 4095",
          "TestDump frag unpod:V1720 1 2 seq 1 fid 2 md - payload 2 samples 0 gap 0 :",
          "TestDump frag unpod:V1720 1 3 seq 1 fid 3 md - payload 502 samples 1998 gap 4 : 0 37"}));
}

}  // namespace
