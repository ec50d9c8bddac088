// art jobs over the TarnDetectorSim source: the products a probe analyzer finds
// in each event must be the ones DetectorSim makes from the same settings.
#include "tarndaq/Simulation/DetectorSim.hh"
#include "tarndaq/Simulation/DetectorSimConfig.hh"
#include "tarndaq/Simulation/SimChecksum.hh"

#include "fhiclcpp/ParameterSet.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(fs::path const& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test its own temporary directory, where the job file, the probe's output and the
// redirected stdout and stderr of one art run are kept until TearDown removes them.
class TarnDetectorSimJob : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "detsim-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable buffer of a std::string; dir_
    // takes the final name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the art program on a job whose source table holds `source` and whose
  // probe analyzer reads `instances`; returns the exit status, keeps stderr.
  int runJob(std::string const& source, std::string const& instances,
             std::string const& args = "") {
    // The stream is a temporary that closes at the end of this statement, so the job file is
    // complete on disk before art starts.
    std::ofstream(dir_ / "job.fcl")
        << "process_name: SIMTEST\n"
        << "source: { module_type: TarnDetectorSim " << source << " }\n"
        << "physics: {\n"
        << "  analyzers: { probe: { module_type: DetectorSimProbe output: \""
        << (dir_ / "probe.txt").string() << "\" instances: [" << instances << "] } }\n"
        << "  e1: [probe]\n  end_paths: [e1]\n}\n";
    // The shell enters the directory first, because job.fcl and the two redirections are relative
    // paths. TARN_LIB_DIR and TARN_BIN_DIR must be string literals, as they are joined to their
    // neighbours at compile time.
    std::string const cmd = "cd '" + dir_.string() +
                            "' && TARNDAQ_PLUGIN_PATH='" TARN_LIB_DIR "' '" TARN_BIN_DIR
                            "/art' -c job.fcl " +
                            args + " >stdout.txt 2>stderr.txt";
    // system() returns a wait status, not an exit code; -1 stands for a shell that did not exit
    // normally and so cannot pass for success.
    int const status = std::system(cmd.c_str());
    stderr_ = readFile(dir_ / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Gives no lines when the probe never wrote its file, which the bad-setting test relies on.
  std::vector<std::string> probeLines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "probe.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::string stderr_;
};

// One field of a probe line, such as " V1495=1:" followed by the checksum; the leading space
// separates it from the field before.
std::string product(char const* instance, std::vector<artdaq::Fragment> const& frags) {
  return std::string(" ") + instance + "=" + std::to_string(frags.size()) + ":" +
         std::to_string(fragmentsChecksum(frags));
}

// The probe line of each event that DetectorSim makes from the source table.
std::vector<std::string> expectedLines(std::string const& source, unsigned events,
                                       bool with_v1724) {
  DetectorSimConfig const c = detectorSimConfig(fhicl::ParameterSet::make(source));
  DetectorSim sim(c);
  std::vector<std::string> lines;
  // Events are asked for in the order the source uses, counting up from firstEvent: 10 and 5
  // events give 10 to 14.
  for (unsigned i = 0; i < events; ++i) {
    SimEvent const ev = sim.next(c.firstEvent + i);
    std::string line = std::to_string(c.run) + " " + std::to_string(c.subRun) + " " +
                       std::to_string(ev.event) + product("V1720", ev.v1720);
    // The probe is asked for V1724 even when the source does not register it, and must then report
    // it as missing.
    line += with_v1724 ? product("V1724", ev.v1724) : std::string(" V1724=missing");
    lines.push_back(line + product("V1495", ev.v1495) + product("V1190", ev.v1190));
  }
  return lines;
}

TEST_F(TarnDetectorSimJob, EventsCarryTheFragmentsTheSimulationMakes) {
  std::string const source =
      "run: 3 subRun: 2 firstEvent: 10 numberEvents: 5 seed: 5 v1724_boards: 1 "
      "record_length: 64 noise_pool_samples: 4096";
  ASSERT_EQ(runJob(source, "\"V1720\", \"V1724\", \"V1495\", \"V1190\""), 0) << stderr_;
  EXPECT_EQ(probeLines(), expectedLines(source, 5, true));
}

// No numberEvents is given here, so -n 3 has to end the job; leaving out v1724_boards relies on a
// default of 0.
TEST_F(TarnDetectorSimJob, WithoutV1724BoardsThereIsNoV1724ProductAndDashNEndsTheJob) {
  std::string const source = "seed: 9 record_length: 32 noise_pool_samples: 1024";
  ASSERT_EQ(runJob(source, "\"V1720\", \"V1724\", \"V1495\", \"V1190\"", "-n 3"), 0) << stderr_;
  EXPECT_EQ(probeLines(), expectedLines(source, 3, false));
}

TEST_F(TarnDetectorSimJob, BadSettingFailsTheJobNamingTheKey) {
  // 63 is refused because a record needs an even number of samples. The configuration is read in
  // the source's constructor, so the job fails before any event reaches the probe.
  EXPECT_NE(runJob("record_length: 63 numberEvents: 2", "\"V1720\""), 0);
  EXPECT_NE(stderr_.find("record_length"), std::string::npos) << stderr_;
  EXPECT_TRUE(probeLines().empty());
}

}  // namespace
}  // namespace tarn
