// Helpers for the tests of the compression modules: FHiCL descriptions of
// hand-made digitizer fragments for the test producer TarnTestFragments, code
// table files, and art jobs run through build/bin/art in a scratch directory
// (ArtJob_test.hh).
#ifndef tarndaq_ArtModules_CompressionJob_test_hh
#define tarndaq_ArtModules_CompressionJob_test_hh

#include "ArtJob_test.hh"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace comptest {

using arttest::JobResult;
using arttest::ScratchDir;

// "[a, b, c]".
template <class T>
std::string seq(std::vector<T> const& v) {
  std::ostringstream os;
  os << "[";
  for (std::size_t i = 0; i < v.size(); ++i) os << (i ? ", " : "") << v[i];
  os << "]";
  return os.str();
}

// One V1720/V1724 fragment for TarnTestFragments: a header announcing the
// samples (all 8 channels enabled), then the samples; its sequence ID is the
// event counter, as in a fragment rebuilt from it. event_size, when not 0,
// overrides the announced size; metadata_serial, when not 0, attaches a
// metadata record with that serial number.
struct Digitizer {
  unsigned board = 0;
  uint32_t event_counter = 1;
  std::vector<uint16_t> samples;
  unsigned repeat = 1;
  uint32_t event_size = 0;
  uint32_t metadata_serial = 0;

  std::string fhicl() const {
    uint32_t const size =
        event_size ? event_size : 4 + static_cast<uint32_t>(samples.size() * repeat + 1) / 2;
    std::vector<uint32_t> const header{size, (board << 27) | 0xFFu, event_counter, 1000u + board};
    std::ostringstream os;
    os << "{ sequence_id: " << event_counter << " fragment_id: " << board
       << " words: " << seq(header) << " samples: " << seq(samples)
       << " repeat_samples: " << repeat;
    if (metadata_serial)
      os << " v172x_metadata: { serial_number: " << metadata_serial
         << " sample_bits: 12 sample_rate_MHz: 250 record_length: 100 post_trigger: 80 }";
    os << " }";
    return os.str();
  }
};

// A TarnTestFragments producer putting the fragments under `instance` in every
// event (or only in `events`, when given).
inline std::string fragmentsProducer(std::vector<Digitizer> const& frags,
                                     std::string const& instance = "V1720",
                                     std::vector<unsigned> const& events = {}) {
  std::string body =
      "{ module_type: TarnTestFragments products: [ { instance: \"" + instance + "\"";
  if (!events.empty()) body += " events: " + seq(events);
  body += " fragments: [";
  for (std::size_t i = 0; i < frags.size(); ++i) body += (i ? ", " : " ") + frags[i].fhicl();
  return body + " ] } ] }";
}

// The parts of an art job; text() puts them together. Modules are listed as
// "label: { ... }" bodies; path and end_path are comma-separated labels.
struct Job {
  std::string process = "CompTest";
  std::string source = "{ module_type: EmptyEvent numberEvents: 1 }";
  std::string producers;
  std::string analyzers;
  std::string path;
  std::string end_path;
  std::string outputs;

  std::string text() const {
    std::string t =
        "process_name: " + process + "\nsource: " + source +
        "\nservices: { scheduler: { progressEvery: 0 } }\nphysics: {\n  producers: {\n" +
        producers + "\n  }\n  analyzers: {\n" + analyzers + "\n  }\n";
    if (!path.empty()) t += "  p1: [" + path + "]\n  trigger_paths: [p1]\n";
    if (!end_path.empty()) t += "  e1: [" + end_path + "]\n  end_paths: [e1]\n";
    t += "}\n";
    if (!outputs.empty()) t += "outputs: {\n" + outputs + "\n}\n";
    return t;
  }
};

// A source making the listed "run subrun event" events.
inline std::string runsSource(std::vector<std::string> const& events) {
  std::string s = "{ module_type: TarnTestRuns events: [";
  for (std::size_t i = 0; i < events.size(); ++i) s += (i ? ", \"" : "\"") + events[i] + "\"";
  return s + "] }";
}

// Runs the job in dir (written as job.fcl), with TARNDAQ_CONFIG_PATH unset
// unless env says otherwise.
inline JobResult runJob(ScratchDir const& dir, Job const& job, arttest::EnvChanges env = {}) {
  env.emplace("TARNDAQ_CONFIG_PATH", std::nullopt);
  return arttest::runArt(dir, {"-c", dir.write("job.fcl", job.text())}, env);
}

// The lines of text that start with prefix.
inline std::vector<std::string> linesWith(std::string const& text, std::string const& prefix) {
  std::vector<std::string> out;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

// A code-table file text for the symbols 0 .. n-1 (n a power of two, at
// least 2): the fixed-length code of log2(n) bits, symbol s coded as s, so
// that coded sizes are easy to predict.
inline std::string fixedTable(unsigned n) {
  unsigned bits = 0;
  while ((1u << bits) < n) ++bits;
  std::ostringstream os;
  for (unsigned s = 0; s < n; ++s) os << s << " " << s << " " << bits << "\n";
  return os.str();
}

}  // namespace comptest

#endif
