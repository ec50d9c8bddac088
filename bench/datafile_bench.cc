// datafile_bench: how fast the data file writes and reads simulated
// detector events, next to a plain file holding the same bytes on the same
// disk, and what the framework itself costs per event.
//
// Events: a std::vector<artdaq::Fragment> of 5 V1720-like boards x 8
// channels of photomultiplier waveforms, turned into bytes by its dictionary
// as the output module does. The data file commits every event (a durable
// commit per event); the plain file is shown both with one fsync per event
// (the same durability) and with a single fsync at the end (a bare copy).
// Reads start from a cold page cache for the file read (posix_fadvise).
//
// Usage: datafile_bench [directory [events [samples per channel]]]
// (defaults: the temporary directory, 300 events, 1024 samples).
#include "art/Framework/EventProcessor/EventProcessor.h"
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "tarndaq/DAQ/V172xFragment.hh"
#include "tarndaq/Simulation/PmtWaveform.hh"

#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr unsigned kBoards = 5;
constexpr unsigned kChannels = 8;
std::string const kFragments = "std::vector<artdaq::Fragment>";

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One board's fragment: the 4 header words, then each channel's samples, two
// per 32-bit word, and the digitizer metadata.
artdaq::Fragment boardFragment(unsigned event, unsigned board, std::size_t samples,
                               tarn::PmtWaveform& gen) {
  std::size_t const words32 = 4 + kChannels * samples / 2;
  artdaq::Fragment f((words32 * 4 + 7) / 8, event, board);
  auto* w = reinterpret_cast<std::uint32_t*>(f.dataBegin());
  w[0] = static_cast<std::uint32_t>(words32);
  w[1] = (board << 27) | 0xFFu;
  w[2] = event & 0xFFFFFFu;
  w[3] = event * 1000u;
  tarn::ADCCountVec wave;
  auto* s = reinterpret_cast<tarn::adc_type*>(w + 4);
  for (unsigned ch = 0; ch < kChannels; ++ch, s += samples) {
    gen.next(wave);
    std::memcpy(s, wave.data(), samples * sizeof(tarn::adc_type));
  }
  tarn::V172xFragment::metadata md{};
  md.sample_bits = 12;
  md.sample_rate_MHz = 250;
  md.record_length = static_cast<std::uint32_t>(samples);
  md.post_trigger = 80;
  f.setMetadata(md);
  return f;
}

// The bytes of each event's fragment vector, by its dictionary.
std::vector<Bytes> simulate(unsigned events, std::size_t samples) {
  tarn::PmtWaveform::Config cfg;
  cfg.samples = samples;
  tarn::PmtWaveform gen(cfg);
  std::vector<Bytes> out;
  for (unsigned e = 1; e <= events; ++e) {
    std::vector<artdaq::Fragment> frags;
    for (unsigned b = 0; b < kBoards; ++b) frags.push_back(boardFragment(e, b, samples, gen));
    art::Wrapper<std::vector<artdaq::Fragment>> const w(
        std::make_unique<std::vector<artdaq::Fragment>>(std::move(frags)));
    out.push_back(art::DictionaryRegistry::instance().write(kFragments, w));
  }
  return out;
}

void dropCache(std::string const& path) {
  int const fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

struct Figure {
  std::string what;
  double seconds;
};

Figure writeDataFile(std::string const& path, std::vector<Bytes> const& events) {
  auto const t0 = Clock::now();
  art::DataFileWriter w(path);
  w.writeProcessHistory({"BENCH"});
  std::int64_t const id =
      w.addProduct(art::ProductDescription{kFragments, "daq", "V1720", "BENCH"});
  w.writeRun(art::RunID(1));
  w.writeSubRun(art::SubRunID(1, 1));
  for (std::size_t i = 0; i < events.size(); ++i)
    w.writeEvent(art::EventID(1, 1, static_cast<art::EventNumber_t>(i + 1)), {{id, events[i]}});
  w.close();
  return {"data file write, commit per event", since(t0)};
}

Figure readDataFile(std::string const& path, bool rebuild) {
  dropCache(path);
  auto const t0 = Clock::now();
  art::DataFileReader r(path);
  std::size_t bytes = 0;
  for (auto const& e : r.index()) {
    if (e.type != art::DataFileReader::EntryType::Event) continue;
    for (std::int64_t id : r.productsOf(e.entry)) {
      Bytes const b = r.readProduct(e.entry, id);
      bytes += b.size();
      if (rebuild) art::DictionaryRegistry::instance().read(kFragments, b.data(), b.size());
    }
  }
  if (bytes == 0) throw std::runtime_error("nothing read back");
  return {rebuild ? "data file read, products rebuilt" : "data file read, bytes only", since(t0)};
}

void writeAll(int fd, Bytes const& b) {
  for (std::size_t done = 0; done < b.size();) {
    ssize_t const n = ::write(fd, b.data() + done, b.size() - done);
    if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

Figure writePlain(std::string const& path, std::vector<Bytes> const& events, bool syncEach) {
  auto const t0 = Clock::now();
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  for (auto const& b : events) {
    writeAll(fd, b);
    if (syncEach) ::fsync(fd);
  }
  ::fsync(fd);
  ::close(fd);
  return {syncEach ? "plain file write, fsync per event" : "plain file write, one fsync (copy)",
          since(t0)};
}

Figure readPlain(std::string const& path) {
  dropCache(path);
  auto const t0 = Clock::now();
  int const fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
  return {"plain file read", since(t0)};
}

// Seconds per event of a job of n events from `source` through `rest`.
double jobSecondsPerEvent(std::string const& rest, unsigned n) {
  std::ostringstream cfg;
  cfg << "process_name: BENCH\n"
      << "services: { scheduler: { progressEvery: 0 wantSummary: false } }\n"
      << "source: { module_type: EmptyEvent numberEvents: " << n << " }\n"
      << rest;
  std::ostringstream report;
  art::EventProcessor ep(fhicl::ParameterSet::make(cfg.str()), report);
  auto const t0 = Clock::now();
  ep.run();
  return since(t0) / n;
}

void printRow(Figure const& f, std::size_t events, double mb) {
  std::printf("  %-38s %10.1f %10.1f\n", f.what.c_str(), events / f.seconds, mb / f.seconds);
}

}  // namespace

int main(int argc, char** argv) try {
  std::string const dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  unsigned const events = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 300;
  std::size_t const samples = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 1024;
  if (events == 0 || samples == 0 || samples % 2 != 0)
    throw std::runtime_error("events must be positive and samples a positive even number");
  mf::SetThreshold(mf::Severity::Warning);
  std::vector<Bytes> const data = simulate(events, samples);
  double mb = 0;
  for (auto const& b : data) mb += b.size() / 1e6;
  std::string const db = dir + "/datafile_bench.db", plain = dir + "/datafile_bench.raw";
  std::printf("%u events of %u boards x %u channels x %zu samples, %.1f kB per event, in %s\n",
              events, kBoards, kChannels, samples, 1000 * mb / events, dir.c_str());
  std::printf("  %-38s %10s %10s\n", "", "events/s", "MB/s");
  for (Figure const& f :
       {writeDataFile(db, data), writePlain(plain, data, true), writePlain(plain, data, false),
        readDataFile(db, false), readDataFile(db, true), readPlain(plain)})
    printRow(f, events, mb);
  std::printf("  data file size %.1f MB for %.1f MB of products\n",
              std::filesystem::file_size(db) / 1e6, mb);
  std::filesystem::remove(db);
  std::filesystem::remove(plain);
  std::string const out = dir + "/datafile_bench_empty.db";
  std::printf("framework overhead per event, EmptyEvent source:\n");
  std::printf("  no modules                        %10.2f us\n",
              1e6 * jobSecondsPerEvent("", 200000));
  std::printf(
      "  RootOutput of empty events        %10.2f ms\n",
      1e3 * jobSecondsPerEvent(
                "outputs: { out: { module_type: RootOutput fileName: \"" + out + "\" } }\n", 200));
  std::filesystem::remove(out);
  return 0;
} catch (std::exception const& e) {
  std::fprintf(stderr, "datafile_bench: %s\n", e.what());
  return 1;
}
