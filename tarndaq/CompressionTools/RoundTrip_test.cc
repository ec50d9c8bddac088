// The roundtrip program, run as a program: arguments, standard streams and
// exit status.
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/SymProb.hh"
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/Simulation/PmtWaveform.hh"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The outcome of one run: the program's exit status with all it wrote to its two streams. The
// status is -1 when the program did not exit by itself, for instance when a signal ended it, so
// such a run matches neither the 0 nor the 2 that the tests expect.
struct ProgramRun {
  int status;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(fs::path const& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a fresh temporary directory that holds its input files and the captured streams,
// and removes it with its contents afterwards.
class RoundTripProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "roundtrip_test.XXXXXX").string();
    // mkdtemp replaces the X's in tmpl itself, so it needs a writable buffer, and dir_ can only be
    // taken from tmpl after the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(std::string const& name) const { return (dir_ / name).string(); }

  std::string writeBytes(std::string const& name, std::string const& bytes) const {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a program run reads it.
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  std::string writeSamples(std::string const& name, ADCCountVec const& s) const {
    std::string bytes;
    // Low byte first, whatever the byte order of the host: sample 300 (0x012C) becomes the bytes
    // 2C 01.
    for (adc_type v : s) {
      bytes.push_back(static_cast<char>(v & 0xFF));
      bytes.push_back(static_cast<char>(v >> 8));
    }
    return writeBytes(name, bytes);
  }

  std::string writeCodeTable(std::string const& name, SymTable const& t) const {
    writeTable(path(name).c_str(), t);
    return path(name);
  }

  // Runs the program with args, its standard streams going to files.
  ProgramRun run(std::vector<std::string> const& args) const {
    std::string const prog = std::string(TARN_BIN_DIR) + "/roundtrip";
    std::string const out = path("stdout"), err = path("stderr");
    pid_t const pid = fork();
    // The child redirects its streams before execv, because descriptors 1 and 2 stay open across
    // it. The argument list starts with the program's own path and must end with a null pointer.
    if (pid == 0) {
      int const o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int const e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(prog.c_str())};
      for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      // Reached only when execv fails. _exit ends the child at once, so it neither goes on running
      // tests nor flushes output buffers copied from the parent; 127 then fails the status checks.
      _exit(127);
    }
    int status = 0;
    // The wait must come before the slurp calls below, since the files are complete only once the
    // program has ended.
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  fs::path dir_;
};

// The report the program must print for a successful round trip.
std::string okReport(std::size_t samples, unsigned long long bits) {
  // The tests compare this text whole, so spacing and digits count. For 5 samples in 12 bits it
  // gives 10 raw bytes and 2.4000 bits per sample; for no samples the ratio is set to 0.0 to avoid
  // dividing by zero.
  std::ostringstream s;
  s << "samples: " << samples << "\nraw bytes: " << 2 * samples << "\ncompressed bits: " << bits
    << "\nbits per sample: " << std::fixed << std::setprecision(4)
    << (samples ? double(bits) / samples : 0.0) << "\nround trip: OK\n";
  return s.str();
}

// The Huffman table of the counts, rows sorted by symbol as readTable gives them.
SymTable tableFrom(SymsVec const& counts) {
  SymTable t;
  HuffmanTable(counts).extractTable(t);
  // The test looks up code lengths by using the symbol as row index, so the order of the rows
  // matters.
  std::sort(t.begin(), t.end(), [](auto const& a, auto const& b) { return a.sym_ < b.sym_; });
  return t;
}

TEST_F(RoundTripProgram, CodesAndDecodesWaveformsWithValueAndDifferenceTables) {
  PmtWaveform::Config c;
  c.large_pulse_rate = 1e-3;
  ADCCountVec samples;
  PmtWaveform(c).fill(200000, samples);
  std::string const sample_file = writeSamples("pmt.bin", samples);

  SymsVec value_counts, diff_counts;
  calculateProbs(samples, value_counts, 4096);
  ProbCalculator diffs(12, true);
  diffs.apply(samples.data(), samples.data() + samples.size());
  diffs.get(diff_counts);

  struct Case {
    char const* name;
    SymTable table;
    bool use_diffs;
  } const cases[] = {{"values", tableFrom(value_counts), false},
                     {"diffs", tableFrom(diff_counts), true}};
  for (auto const& k : cases) {
    // The expected size, from the code lengths of the symbols coded.
    unsigned long long bits = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // The first sample is coded as itself. Later differences are computed as int, and the cast
      // wraps them modulo 65536: 100 followed by 98 gives -2, symbol 65534.
      adc_type const sym = (k.use_diffs && i) ? adc_type(samples[i] - samples[i - 1]) : samples[i];
      bits += k.table.at(sym).bit_count_;
    }
    std::vector<std::string> args{sample_file, writeCodeTable(k.name, k.table)};
    if (k.use_diffs) args.push_back("--diffs");
    ProgramRun const r = run(args);
    EXPECT_EQ(r.status, 0) << k.name << ": " << r.err;
    EXPECT_EQ(r.out, okReport(samples.size(), bits)) << k.name;
    EXPECT_EQ(r.err, "") << k.name;
  }
}

TEST_F(RoundTripProgram, EmptySampleFileIsAnEmptyRoundTrip) {
  // A valid table with two one-bit codes, so that only the sample file is unusual.
  SymTable const t{{0, 0, 1}, {1, 1, 1}};
  ProgramRun const r = run({writeBytes("empty.bin", ""), writeCodeTable("t", t)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, okReport(0, 0));
}

TEST_F(RoundTripProgram, RefusesBadArgumentsAndInput) {
  // Rows are symbol, code and code length: the codes are 0, 10, 110 and 111, none a prefix of
  // another.
  SymTable const four{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};
  SymTable const twice{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 6, 3}};  // two equal codes
  std::string const table = writeCodeTable("four", four);
  std::string const dup = writeCodeTable("twice", twice);
  std::string const garbled = writeBytes("garbled", "0 0 1\n1 2 x\n");
  std::string const small = writeSamples("small.bin", {0, 1, 2, 3, 2});
  std::string const wide = writeSamples("wide.bin", {0, 1, 7});
  // The explicit length writes exactly three bytes, one and a half samples.
  std::string const odd = writeBytes("odd.bin", std::string("\x01\x02\x03", 3));
  struct Case {
    std::vector<std::string> args;
    char const* err;  // a part of the message on the standard error stream
  } const cases[] = {
      {{}, "Usage: "},
      {{small}, "Usage: "},
      {{small, table, "--diff"}, "Usage: "},
      {{small, table, "--diffs", "x"}, "Usage: "},
      {{path("missing.bin"), table}, "Unable to open file"},
      {{dir_.string(), table}, "Unable to open file"},
      {{odd, table}, "not a whole number of 16-bit samples"},
      {{small, path("missing")}, "Unable to open file"},
      {{small, garbled}, "garbled"},
      {{small, dup}, "prefix"},
      {{wide, table}, "no row for symbol 7"},
      // The differences of 0, 1, 2, 3, 2 end in -1, symbol 65535.
      {{small, table, "--diffs"}, "no row for symbol 65535"},
  };
  for (auto const& k : cases) {
    ProgramRun const r = run(k.args);
    // back() on an empty vector is undefined, so the run without arguments gets its own label.
    std::string const what = k.args.empty() ? "(no arguments)" : k.args.back();
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_NE(r.err.find(k.err), std::string::npos) << what << ": " << r.err;
    // A refused run must print nothing to standard output, not even part of a report.
    EXPECT_EQ(r.out, "") << what;
  }
  // The same samples and table are accepted without the faulty arguments, so the refusals above
  // come from what each case changed.
  EXPECT_EQ(run({small, table}).status, 0);
}

}  // namespace
}  // namespace tarn
