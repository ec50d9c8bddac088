// datafile_bench: how fast the data file writes and reads simulated
// detector events, next to a plain file on the same disk, how large the file
// is next to its products, and what the framework itself costs per event.
//
// Events: a std::vector<artdaq::Fragment> of 5 V1720-like boards x 8
// channels of photomultiplier waveforms (824 samples: 66 kB per event),
// turned into bytes by its dictionary as the output module does. A pool of
// distinct events is simulated and written over and over.
// Writes, each of the same events:
//   - DataFileWriter with its default commit groups (commitSeconds 1);
//   - DataFileWriter with commitSeconds 0 (a durable commit per event);
//   - a plain file of the product bytes with an fsync after each second of
//     writing (the durability of the default groups), the reference;
//   - a plain file with an fsync per event (that of commitSeconds 0).
// The last two write at most the first 1000 events.
// MB/s are of the bytes each file holds when written (the data file's size,
// the plain file's size), "x plain" the rate over the reference's.
// Reads start from a cold page cache (posix_fadvise): the products through
// DataFileReader (bytes only, then rebuilt by the dictionary), against the
// data file's bytes read plainly (as cat does).
//
// Usage: datafile_bench [directory [events [samples per channel]]]
// (defaults: the temporary directory, 3000 events, 824 samples).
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

#include <algorithm>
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

// Events written with a durable commit or an fsync each, at most: they
// run at a tenth of the rate of the others or less.
constexpr unsigned kPerEventMax = 1000;

// The events written: the pool's events in turn.
struct Workload {
  std::vector<Bytes> pool;
  unsigned events;
  Bytes const& event(unsigned i) const { return pool[i % pool.size()]; }
  double mb() const {
    double b = 0;
    for (unsigned i = 0; i < events; ++i) b += event(i).size();
    return b / 1e6;
  }
};

struct Figure {
  std::string what;
  double seconds;
  double mb;  // bytes of the file written, or of what was read
};

double fileMB(std::string const& path) {
  return std::filesystem::file_size(path) / 1e6;
}

Figure writeDataFile(std::string const& path, Workload const& w,
                     art::DataFileWriter::Options options, std::string what) {
  auto const t0 = Clock::now();
  art::DataFileWriter out(path, options);
  out.writeProcessHistory({"BENCH"});
  std::int64_t const id =
      out.addProduct(art::ProductDescription{kFragments, "daq", "V1720", "BENCH"});
  out.writeRun(art::RunID(1));
  out.writeSubRun(art::SubRunID(1, 1));
  for (unsigned i = 0; i < w.events; ++i)
    out.writeEvent(art::EventID(1, 1, i + 1), {{id, w.event(i)}});
  out.close();
  return {std::move(what), since(t0), fileMB(path)};
}

void writeAll(int fd, Bytes const& b) {
  for (std::size_t done = 0; done < b.size();) {
    ssize_t const n = ::write(fd, b.data() + done, b.size() - done);
    if (n <= 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

void sync(int fd) {
  if (::fdatasync(fd) != 0) throw std::runtime_error(std::string("fsync: ") + std::strerror(errno));
}

// The product bytes in a plain file, synced after each event (perEvent) or
// after each second of writing, and at the end.
Figure writePlain(std::string const& path, Workload const& w, bool perEvent) {
  auto const t0 = Clock::now();
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  auto lastSync = t0;
  for (unsigned i = 0; i < w.events; ++i) {
    writeAll(fd, w.event(i));
    if (perEvent || Clock::now() - lastSync >= std::chrono::seconds(1)) {
      sync(fd);
      lastSync = Clock::now();
    }
  }
  sync(fd);
  ::close(fd);
  return {perEvent ? "plain file, fsync per event (*)" : "plain file, fsync per second", since(t0),
          fileMB(path)};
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
  return {rebuild ? "products, rebuilt" : "products, bytes only", since(t0), bytes / 1e6};
}

// The file's bytes read as cat reads them.
Figure readPlain(std::string const& path, std::string what) {
  dropCache(path);
  auto const t0 = Clock::now();
  int const fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::vector<char> buf(1 << 20);
  std::size_t bytes = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) bytes += n;
  ::close(fd);
  return {std::move(what), since(t0), bytes / 1e6};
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

void printRow(Figure const& f, unsigned events, Figure const& reference) {
  double const rate = f.mb / f.seconds;
  std::printf("  %-36s %9.1f %9.1f %9.2f\n", f.what.c_str(), events / f.seconds, rate,
              rate / (reference.mb / reference.seconds));
}

void benchWrites(std::string const& dir, Workload const& w) {
  std::string const db = dir + "/datafile_bench.db", plain = dir + "/datafile_bench.raw";
  art::DataFileWriter::Options perEvent;
  perEvent.commitSeconds = 0;
  Workload const few{w.pool, std::min(w.events, kPerEventMax)};
  Figure const groups = writeDataFile(db, w, {}, "data file, default commit groups");
  Figure const reference = writePlain(plain, w, false);
  Figure const events = writeDataFile(db, few, perEvent, "data file, commitSeconds 0 (*)");
  Figure const plainEvents = writePlain(plain, few, true);
  std::printf("writes%31s %9s %9s %9s\n", "", "events/s", "MB/s", "x plain");
  printRow(groups, w.events, reference);
  printRow(events, few.events, reference);
  printRow(reference, w.events, reference);
  printRow(plainEvents, few.events, reference);
  std::printf("  (*) the first %u events only\n", few.events);
  writeDataFile(db, w, {}, "");  // the whole file again, for the reads
  std::printf("  data file %.1f MB for %.1f MB of products: %.3f times their size\n", groups.mb,
              w.mb(), groups.mb / w.mb());
  Figure const cat = readPlain(db, "the file's bytes, plain read");
  Figure const products = readDataFile(db, false);
  Figure const rebuilt = readDataFile(db, true);
  Figure const cat2 = readPlain(db, "the file's bytes, read again");
  std::printf("reads of the data file, cold cache%3s %9s %9s %9s\n", "", "events/s", "MB/s",
              "x plain");
  for (Figure const& f : {products, rebuilt, cat, cat2}) printRow(f, w.events, cat);
  std::filesystem::remove(db);
  std::filesystem::remove(plain);
}

}  // namespace

int main(int argc, char** argv) try {
  std::string const dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  unsigned const events = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 3000;
  std::size_t const samples = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 824;
  if (events == 0 || samples == 0 || samples % 2 != 0)
    throw std::runtime_error("events must be positive and samples a positive even number");
  mf::SetThreshold(mf::Severity::Warning);
  Workload const w{simulate(std::min(events, 100u), samples), events};
  std::printf("%u events of %u boards x %u channels x %zu samples, %.1f kB per event, in %s\n",
              events, kBoards, kChannels, samples, 1000 * w.mb() / events, dir.c_str());
  benchWrites(dir, w);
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
