// rootinput_memory_bench: the peak memory (maximum resident set size) of an
// art job that reads a data file with RootInput and nothing else, for files
// of 1,000, 10,000 and 16,000 events, next to a job of as many events from
// EmptyEvent (the framework's own share). Reading memory is flat when the
// figure at 10,000 events is within 2 % of the one at 1,000.
//
// Each event holds three products (a std::vector<artdaq::Fragment> of two
// fragments of four words, by its dictionary), as the data-file tests make
// them; one run, one subrun. The jobs are build/bin/art, run as programs
// (the art beside this program), each figure the median of the repeats.
//
// Usage: rootinput_memory_bench [directory [repeats]]
// (defaults: the temporary directory, 5 repeats).
#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string const kFragments = "std::vector<artdaq::Fragment>";
constexpr unsigned kEventCounts[] = {1000, 10000, 16000};

std::vector<unsigned char> productBytes(unsigned event, unsigned instance) {
  std::vector<artdaq::Fragment> frags;
  for (std::uint16_t f = 0; f < 2; ++f) {
    artdaq::Fragment frag(4, event, f);
    for (std::size_t i = 0; i < 4; ++i) frag.dataBegin()[i] = event * 31 + instance * 7 + i;
    frags.push_back(std::move(frag));
  }
  art::Wrapper<std::vector<artdaq::Fragment>> const w(
      std::make_unique<std::vector<artdaq::Fragment>>(std::move(frags)));
  return art::DictionaryRegistry::instance().write(kFragments, w);
}

void writeFile(std::string const& path, unsigned events) {
  art::DataFileWriter w(path);
  w.writeProcessHistory({"W"});
  std::vector<std::int64_t> ids;
  for (char const* instance : {"A", "B", "C"})
    ids.push_back(w.addProduct(art::ProductDescription{kFragments, "maker", instance, "W"}));
  w.writeRun(art::RunID(1));
  w.writeSubRun(art::SubRunID(1, 1));
  for (unsigned e = 1; e <= events; ++e) {
    std::vector<art::DataFileWriter::StoredProduct> products;
    for (unsigned i = 0; i < ids.size(); ++i) products.push_back({ids[i], productBytes(e, i)});
    w.writeEvent(art::EventID(1, 1, e), products);
  }
  w.close();
}

std::string artProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "art").string();
}

// Runs art with args and returns its maximum resident set size in KiB.
long peakKiB(std::vector<std::string> const& args) {
  std::string const program = artProgram();
  pid_t const pid = fork();
  if (pid == 0) {
    int const null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("art " + args.front() + " ... failed");
  return usage.ru_maxrss;
}

long median(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long medianPeak(std::vector<std::string> const& args, int repeats) {
  std::vector<long> peaks;
  for (int i = 0; i < repeats; ++i) peaks.push_back(peakKiB(args));
  return median(peaks);
}

std::string writeText(std::string const& path, std::string const& text) {
  std::ofstream(path) << text;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::string const base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  int const repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::string const dir = base + "/rootinput_memory_bench";
  std::filesystem::create_directories(dir);
  std::string const quiet = "services: { scheduler: { wantSummary: false progressEvery: 0 } }\n";
  std::string const read = writeText(dir + "/read.fcl", "process_name: R\n" + quiet);

  std::printf("%-8s %18s %18s %18s\n", "events", "RootInput [KiB]", "EmptyEvent [KiB]",
              "RootInput / at 1k");
  long first = 0;
  for (unsigned n : kEventCounts) {
    std::string const file = dir + "/events_" + std::to_string(n) + ".art";
    writeFile(file, n);
    std::string const empty = writeText(
        dir + "/empty_" + std::to_string(n) + ".fcl",
        "process_name: E\nsource: { module_type: EmptyEvent numberEvents: " + std::to_string(n) +
            " }\n" + quiet);
    long const input = medianPeak({"-c", read, "-s", file}, repeats);
    long const framework = medianPeak({"-c", empty}, repeats);
    if (first == 0) first = input;
    std::printf("%-8u %18ld %18ld %18.3f\n", n, input, framework,
                static_cast<double>(input) / static_cast<double>(first));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
