// The main job's chain (scripts/compression-chain.sh with the job files of
// jobs/) on a few small simulated events: statistics, compression into a data
// file, and decompression with the filter, the dump and the bit-for-bit
// comparison with the originals; then the failures the chain must report: a
// replay that does not match, and events the filter rejects.
#include "InspectionJob_test.hh"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using arttest::readFile;
using tarntest::ScratchDir;

struct ChainRun {
  int status = -1;
  std::string out;
};

// Runs the chain script in dir, which receives its files, with small
// simulation settings (the prolog written into dir, found before jobs/) and
// the given extra environment assignments.
ChainRun runChain(ScratchDir const& dir, std::string const& env) {
  std::string const cmd = "cd " + dir.path() +
                          " && env -u TARNDAQ_PLUGIN_PATH BUILD_DIR=" + TARN_BIN_DIR +
                          "/.. OUT=" + dir.path() + " FHICL_FILE_PATH=" + dir.path() +
                          " EVENTS=4 STAT_EVENTS=3 " + env + " bash " + TARN_SOURCE_DIR +
                          "/scripts/compression-chain.sh >" + dir.file("chain.out") + " 2>&1";
  ChainRun r;
  int const s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  r.out = readFile(dir.file("chain.out"));
  return r;
}

// The shared prolog with 2 boards of 8 channels x 100 samples; extra settings
// of the simulation go into `sim`.
void writeSmallSimulation(ScratchDir const& dir, std::string const& sim = "") {
  dir.write("tarn_sim.fcl", R"(BEGIN_PROLOG
tarn_sim: {
  module_type: TarnDetectorSim
  seed: 99
  boards: 2
  record_length: 100
  noise_pool_samples: 4096
  )" + sim + R"(
}
tarn_expected_adc_values: 800
tarn_table_values: "probsdaqV1720_huff_reg.txt"
tarn_table_diffs: "probsdaqV1720_huff_diff.txt"
END_PROLOG
)");
}

bool contains(std::string const& text, std::string const& part) {
  return text.find(part) != std::string::npos;
}

// The coding the statistics job's summary names as the smallest.
std::string smallestCoding(ScratchDir const& dir) {
  for (std::string const& line : arttest::readLines(dir.file("probsdaqV1720_summary.txt")))
    if (line.rfind("smaller ", 0) == 0) return line.substr(8);
  return "";
}

TEST(MainJobChain, SimulatedEventsComeBackBitForBitWithEveryCoding) {
  struct Coding {
    char const* coding;  // CODING
    char const* job;     // the compressor's settings the chain writes
  };
  for (Coding const& c :
       std::vector<Coding>{{"values",
                            "use_diffs: false\n"
                            "physics.producers.huffV1720.coding: \"values\"\n"
                            "physics.producers.huffV1720.table_file: "
                            "\"probsdaqV1720_huff_reg.txt\""},
                           {"differences",
                            "use_diffs: true\n"
                            "physics.producers.huffV1720.coding: \"differences\"\n"
                            "physics.producers.huffV1720.table_file: "
                            "\"probsdaqV1720_huff_diff.txt\""},
                           {"order2",
                            "use_diffs: false\n"
                            "physics.producers.huffV1720.coding: \"order2\"\n"
                            "physics.producers.huffV1720.table_file: "
                            "\"probsdaqV1720_huff_order2.txt\""},
                           {"order3",
                            "use_diffs: false\n"
                            "physics.producers.huffV1720.coding: \"order3\"\n"
                            "physics.producers.huffV1720.table_file: "
                            "\"probsdaqV1720_huff_order3.txt\""},
                           {"lpc",
                            "use_diffs: false\n"
                            "physics.producers.huffV1720.coding: \"lpc\"\n"
                            "physics.producers.huffV1720.table_file: "
                            "\"probsdaqV1720_huff_lpc.txt\"\n"
                            "physics.producers.huffV1720.lpc_file: \"probsdaqV1720_lpc.txt\""},
                           {"lpc_ans",
                            "use_diffs: false\n"
                            "physics.producers.huffV1720.coding: \"lpc_ans\"\n"
                            "physics.producers.huffV1720.table_file: "
                            "\"probsdaqV1720_ans_lpc.txt\"\n"
                            "physics.producers.huffV1720.lpc_file: \"probsdaqV1720_lpc.txt\""},
                           {"auto", ""}}) {
    SCOPED_TRACE(c.coding);
    ScratchDir dir;
    writeSmallSimulation(dir);
    ChainRun const r = runChain(dir, std::string("CODING=") + c.coding);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "round trip:          OK, 8 of 8 fragments identical")) << r.out;
    EXPECT_TRUE(contains(r.out, "consistency filter:  4 of 4 events passed")) << r.out;
    EXPECT_TRUE(contains(r.out, "(6400 samples of 16 bits)")) << r.out;
    std::string const dump = readFile(dir.file("dump.txt"));
    EXPECT_TRUE(contains(dump, "Run 1, subrun 1, event 4 has 2 V1720 fragment(s).")) << dump;
    EXPECT_TRUE(contains(dump,
                         "    board ID 1, data size = 404, total ADC values = 800, "
                         "event counter = 4."))
        << dump;
    EXPECT_TRUE(contains(dump, "Run 1, subrun 1, event 4 has 1 V1495 fragment(s).")) << dump;
    std::string const job = readFile(dir.file("compress-job.fcl"));
    std::string const coded = *c.job ? c.coding : smallestCoding(dir);
    if (*c.job)
      EXPECT_TRUE(contains(job, c.job)) << job;
    else
      EXPECT_TRUE(contains(job, "coding: \"" + coded + "\"")) << job << "\nsmallest: " << coded;
    // The rANS coder comes nearest the residuals' entropy, but its final
    // states (about 384 bits per fragment) cost 0.48 bits per sample on
    // these fragments of 800 samples: the prefix code of the same residuals
    // is the smallest here.
    if (!*c.job) EXPECT_EQ(coded, "lpc");
    // The decompression checks a prefix code's recorded table against its
    // file; a frequency table is taken from the data file alone.
    std::string const unhuff = readFile(dir.file("decompress-job.fcl"));
    EXPECT_EQ(contains(unhuff, "table_file"), coded != "lpc_ans") << unhuff;
    EXPECT_TRUE(contains(r.out, std::string(*c.job ? "(as asked)" : "(the smallest)"))) << r.out;
    // Every coding's exact size is in the summary and in the chain's output.
    for (char const* line : {"values samples 4800 bits ", "differences samples 4800 bits ",
                             "order2 samples 4800 bits ", "order3 samples 4800 bits ",
                             "lpc samples 4800 bits ", "lpc_ans samples 4800 bits "})
      EXPECT_TRUE(contains(readFile(dir.file("probsdaqV1720_summary.txt")), line)) << line;
    EXPECT_TRUE(contains(r.out, "order2 ")) << r.out;
    EXPECT_TRUE(contains(r.out, ", lpc ")) << r.out;
    EXPECT_TRUE(contains(r.out, ", lpc_ans ")) << r.out;
    EXPECT_TRUE(std::filesystem::file_size(dir.file("compressed.art")) > 0);
  }
}

TEST(MainJobChain, AReplayThatDoesNotMatchFailsTheJob) {
  ScratchDir dir;
  writeSmallSimulation(dir);
  ASSERT_EQ(runChain(dir, "").status, 0);
  // The same data file compared with a simulation of another seed.
  dir.write("wrong-seed.fcl",
            "#include \"decompress-job.fcl\"\n"
            "physics.analyzers.roundtrip.simulation.seed: 100\n");
  auto const r =
      arttest::runArt(dir, {"-c", dir.file("wrong-seed.fcl"), "-s", dir.file("compressed.art")},
                      {{"FHICL_FILE_PATH", dir.path() + ":" + TARN_SOURCE_DIR + "/jobs"}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.out, "*** round trip: event 1, V1720 fragment 0: payload differs"))
      << r.out;
  EXPECT_TRUE(contains(r.out,
                       "8 fragments compared with the simulation, 0 identical, 8 "
                       "different."))
      << r.out;
  EXPECT_TRUE(contains(r.err, "RoundTripMismatch")) << r.err;
}

TEST(MainJobChain, EventsTheFilterRejectsFailTheChain) {
  // Every second event carries a wrong trigger counter: the V1720 round trip
  // is exact while the filter rejects events 2 and 4.
  ScratchDir dir;
  writeSmallSimulation(dir, "corrupt_every: 2 corruption: \"trigger_counter\"");
  ChainRun const r = runChain(dir, "");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(contains(r.out, "consistency filter:  2 of 4 events passed")) << r.out;
  std::string const dump = readFile(dir.file("dump.txt"));
  EXPECT_TRUE(contains(dump,
                       "*** ERROR in event 2: the least significant 12 bits of the V1495 "
                       "trigger counter (0x3) do not match the least significant 12 bits "
                       "of the event number (0x2)."))
      << dump;
  EXPECT_TRUE(contains(dump,
                       "8 fragments compared with the simulation, 8 identical, 0 "
                       "different."))
      << dump;
}

}  // namespace
