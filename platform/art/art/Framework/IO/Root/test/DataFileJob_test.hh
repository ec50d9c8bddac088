// Helpers of the data-file tests: a scratch directory, and the art program
// run as a program in it (to completion, or started and left running so a
// test can kill or interrupt it), optionally with a limit on the size of the files it
// writes (to make writing fail as on a full disk).
#ifndef art_Framework_IO_Root_test_DataFileJob_test_hh
#define art_Framework_IO_Root_test_DataFileJob_test_hh

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace datafiletest {

inline std::string slurp(std::string const& path) {
  std::ifstream in(path);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

class Scratch {
 public:
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "datafile-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = t;
  }
  Scratch(Scratch const&) = delete;
  Scratch& operator=(Scratch const&) = delete;
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string file(std::string const& name) const { return dir_ + "/" + name; }
  std::string write(std::string const& name, std::string const& text) const {
    std::ofstream(file(name)) << text;
    return file(name);
  }
  std::string const& dir() const { return dir_; }

 private:
  std::string dir_;
};

struct JobResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// The art program started in dir with args; fileSizeLimit > 0 caps the size
// of every file it writes (writes beyond fail with EFBIG).
class ArtJob {
 public:
  ArtJob(Scratch const& dir, std::vector<std::string> const& args, rlim_t fileSizeLimit = 0)
      : out_(dir.file(".art.out")), err_(dir.file(".art.err")) {
    std::string const program = std::string(TARN_BIN_DIR) + "/art";
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(dir.dir().c_str()) != 0) _exit(126);
    unsetenv("TARNDAQ_PLUGIN_PATH");
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit const lim{fileSizeLimit, fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
    }
    if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ArtJob(ArtJob const&) = delete;
  ArtJob& operator=(ArtJob const&) = delete;
  ~ArtJob() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void kill9() { kill(pid_, SIGKILL); }
  // Ctrl-C: the job is to stop between events and close its files.
  void interrupt() { kill(pid_, SIGINT); }
  JobResult wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    JobResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out_);
    r.err = slurp(err_);
    return r;
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

inline JobResult runArt(Scratch const& dir, std::vector<std::string> const& args,
                        rlim_t fileSizeLimit = 0) {
  return ArtJob(dir, args, fileSizeLimit).wait();
}

// Events committed to the data file at path so far (read without disturbing
// a writer beyond a shared lock), or 0 while it cannot be read.
inline std::int64_t committedEvents(std::string const& path) {
  sqlite3* db = nullptr;
  std::int64_t n = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Events", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return n;
}

// SQLite's own check of the whole file: "ok" or the first problem found.
inline std::string integrityCheck(std::string const& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      result = reinterpret_cast<char const*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

}  // namespace datafiletest

#endif
