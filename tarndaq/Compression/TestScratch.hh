// Test support for the compression tests: a fresh scratch directory that is
// removed with everything in it at the end of the test, small file helpers,
// and running a built program with its standard error captured.
#ifndef tarndaq_Compression_TestScratch_hh
#define tarndaq_Compression_TestScratch_hh

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tarn::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarn-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(ScratchDir const&) = delete;
  ScratchDir& operator=(ScratchDir const&) = delete;

  // The path of name inside the directory.
  std::string file(std::string const& name) const { return (path_ / name).string(); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline void writeFile(std::string const& name, std::string const& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string readFile(std::string const& name) {
  std::ifstream ifs(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
}

// Raw sample file bytes: 16-bit samples, least significant byte first.
inline std::string sampleBytes(std::vector<unsigned> const& samples) {
  std::string s;
  for (unsigned v : samples) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
  }
  return s;
}

// Quotes s for the shell.
inline std::string shellQuote(std::string const& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ProgramResult {
  int status;       // exit status, or -1 when the program did not exit normally
  std::string err;  // what it wrote to standard error
};

// Runs the shell command line cmd inside dir, standard error captured.
inline ProgramResult runIn(ScratchDir const& dir, std::string const& cmd) {
  std::string const errfile = dir.file(".stderr");
  std::string const line =
      "cd " + shellQuote(dir.path()) + " && " + cmd + " 2>" + shellQuote(errfile);
  int const rc = std::system(line.c_str());
  ProgramResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(errfile)};
  std::filesystem::remove(errfile);
  return r;
}

}  // namespace tarn::testing

#endif
