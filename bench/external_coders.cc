/*
 * Measures how well command-line compressors do on a block of ADC samples, in bits per sample. The
 * samples go once into a raw file in a fresh temporary folder; each program then runs in turn as a
 * child process, its stdout captured in one shared output file whose size gives the figure. A
 * program that fails yields an empty figure, while failing to create the folder or write the raw
 * file throws.
 */
#include "external_coders.hh"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace benchsets {

namespace {

// Runs argv (found on PATH) with stdout into out_path; true when it exits 0.
// The arguments are fixed here: nothing from outside reaches them.
bool run(std::vector<std::string> const& argv, std::string const& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions take effect in the child, so this process keeps its own stdout. O_TRUNC matters
  // because each coder writes to the same file: leftover bytes of a longer earlier output would
  // inflate the size.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (std::string const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // A missing program shows up either as an error here or as a child exiting with 127; both end in
  // false.
  int const err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<double> sizeBits(std::string const& path, std::size_t n) {
  std::error_code ec;
  auto const bytes = std::filesystem::file_size(path, ec);
  if (ec || bytes == 0) return std::nullopt;
  // For example, 5000 bytes for 4000 samples give 10 bits per sample.
  return 8.0 * static_cast<double>(bytes) / static_cast<double>(n);
}

void writeRaw(std::string const& path, tarn::adc_type const* samples, std::size_t n) {
  std::vector<unsigned char> bytes(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // Low byte first whatever the host's byte order, so 0x0ABC is stored as BC 0A, matching flac's
    // --endian=little.
    bytes[2 * i] = static_cast<unsigned char>(samples[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(samples[i] >> 8);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool const ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) std::fclose(f);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::vector<ExternalResult> externalCoders(tarn::adc_type const* samples, std::size_t n) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "compression_bench.XXXXXX").string();
  // mkdtemp overwrites the X's in place, so tmpl holds the real folder name only after this call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder from " + tmpl);
  std::string const dir = tmpl, raw = dir + "/samples.raw", out = dir + "/out";
  std::vector<ExternalResult> results;
  try {
    writeRaw(raw, samples, n);
    struct Coder {
      char const* name;
      std::vector<std::string> argv;
    };
    // flac reads the raw samples as signed 16-bit mono; the rate only labels
    // the stream. xz runs on one thread, as zstd does by default.
    Coder const coders[] = {
        {"xz -6", {"xz", "-6", "-T1", "-c", raw}},
        {"FLAC -8",
         {"flac", "-8", "--silent", "--force-raw-format", "--endian=little", "--sign=signed",
          "--channels=1", "--bps=16", "--sample-rate=96000", "--stdout", raw}},
        {"zstd -1", {"zstd", "-1", "-q", "-c", raw}},
    };
    // Each coder adds an entry even on failure, in array order: printPredictiveModes reads the
    // results by index 0, 1, 2 as xz, FLAC, zstd.
    for (Coder const& c : coders)
      results.push_back({c.name, run(c.argv, out) ? sizeBits(out, n) : std::nullopt});
  } catch (...) {
    std::filesystem::remove_all(dir);
    throw;
  }
  std::filesystem::remove_all(dir);
  return results;
}

}  // namespace benchsets
