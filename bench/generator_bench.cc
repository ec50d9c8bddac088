// generator_bench: how fast the board readers' fragment generators make
// fragments, one generator on one core: MB/s of fragment bytes (header,
// metadata and payload; 10^6 bytes) and fragments/s per generator kind, with
// the detector simulation's default settings (five V1720 boards of 8 channels
// x 2500 samples, laser, random and tpc triggers), and the time to build each
// generator (its noise and pulse pools). Playback reads back a data file of
// V1720 fragments written here first. Thread CPU time and wall-clock time.
//
//   generator_bench [fragments]      (default 20000)
#include "tarndaq/Generators/FragmentGenerator.hh"
#include "tarndaq/Generators/SimGenerator.hh"
#include "tarndaq/Generators/SimSettings.hh"

#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Common/Wrapper.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "art/Utilities/TypeName.h"
#include "fhiclcpp/ParameterSet.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fragments = std::vector<artdaq::Fragment>;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<tarn::FragmentGenerator> make(std::string const& table, double& setup_s) {
  double const t0 = wallSeconds();
  auto g = tarn::makeFragmentGenerator(fhicl::ParameterSet::make(table));
  setup_s = wallSeconds() - t0;
  return g;
}

void measure(char const* name, std::string const& table, unsigned n) {
  double setup_s = 0.0;
  auto g = make(table, setup_s);
  g->startRun(1);
  std::size_t bytes = 0;
  unsigned made = 0;
  double const c0 = cpuSeconds(), w0 = wallSeconds();
  for (; made < n; ++made) {
    std::optional<artdaq::Fragment> f = g->next();
    if (!f) break;
    bytes += f->size() * sizeof(artdaq::Fragment::RawDataType);
  }
  double const cpu = cpuSeconds() - c0, wall = wallSeconds() - w0;
  std::printf(
      "%-22s setup %7.1f ms  %8u fragments of %7.0f B  %9.0f fragments/s  %8.1f MB/s "
      "(cpu)  %8.1f MB/s (wall)\n",
      name, setup_s * 1e3, made, made ? static_cast<double>(bytes) / made : 0.0, made / cpu,
      bytes / cpu / 1e6, bytes / wall / 1e6);
}

// A data file of n events, each with the five V1720 boards' fragments.
void writePlaybackFile(std::string const& path, unsigned n) {
  std::vector<std::unique_ptr<tarn::SimGenerator>> boards;
  for (unsigned b = 0; b < 5; ++b) {
    auto g = tarn::makeSimGenerator(
        tarn::simSettings(fhicl::ParameterSet::make("board_id: " + std::to_string(b)), "V1720"));
    boards.push_back(std::move(g));
  }
  art::DataFileWriter w(path);
  w.writeProcessHistory({"DAQ"});
  std::int64_t const id = w.addProduct({art::typeName<Fragments>(), "daq", "V1720", "DAQ"});
  w.writeRun(art::RunID(1));
  w.writeSubRun(art::SubRunID(1, 1));
  for (unsigned e = 1; e <= n; ++e) {
    auto frags = std::make_unique<Fragments>();
    for (auto const& g : boards) frags->push_back(g->fragmentAt(1, e));
    art::Wrapper<Fragments> const p(std::move(frags));
    w.writeEvent(art::EventID(1, 1, e),
                 {{id, art::DictionaryRegistry::instance().write(art::typeName<Fragments>(), p)}});
  }
  w.close();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned const n = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 20000;
  measure("SimV1720 (board 0)", "generator_type: SimV1720 board_id: 0", n);
  measure("SimV1720 (board 4)", "generator_type: SimV1720 board_id: 4", n);
  measure("SimV1724 (board 5)", "generator_type: SimV1724 v1724_boards: 1 board_id: 5", n);
  measure("SimV1720 laser only", "generator_type: SimV1720 board_id: 0 trigger_mix: { laser: 1 }",
          n);
  measure("SimV1720 tpc only", "generator_type: SimV1720 board_id: 0 trigger_mix: { tpc: 1 }", n);
  measure("SimV1720 dark 0.001", "generator_type: SimV1720 board_id: 0 dark_rate: 0.001", n);
  measure("SimV1495", "generator_type: SimV1495", n);
  measure("SimV1190", "generator_type: SimV1190", n);

  std::string const file = (std::filesystem::temp_directory_path() /
                            ("generator_bench_" + std::to_string(getpid()) + ".art"))
                               .string();
  unsigned const events = n < 4000 ? n : 4000;
  writePlaybackFile(file, events);
  measure("Playback (V1720 0)",
          "generator_type: Playback fragment_id: 0 instance: V1720 fileName: \"" + file + "\"", n);
  std::filesystem::remove(file);
  return 0;
}
