// Test helpers for the monitors that look at what a job published on its
// live display: art jobs whose events get hand-made fragments from the test
// producer TarnTestFragments, run with the display on (a free port) and
// RootApplication holding the job open after the last event, so that the
// canvases as the page shows them can be read back over HTTP before the job
// is told to quit. What the page shows is every canvas's state at the end of
// the run.
#ifndef tarndaq_online_ArtModules_MonitorDisplay_test_hh
#define tarndaq_online_ArtModules_MonitorDisplay_test_hh

#include "ArtJob_test.hh"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mondisplay {

using arttest::ScratchDir;
using json = nlohmann::json;

// A V1720 fragment in TarnTestFragments' form: board `board` with the given
// channels (channel number → samples; all of one length), sequence ID `seq`
// and, when not empty, the body of its "v172x_metadata" table.
inline std::string digitizer(int board, std::map<int, std::vector<uint16_t>> const& channels,
                             uint64_t seq, std::string const& metadata = "") {
  uint32_t mask = 0;
  std::ostringstream samples;
  std::size_t count = 0;
  for (auto const& [ch, values] : channels) {
    mask |= 1u << ch;
    for (uint16_t v : values) samples << (count++ ? ", " : "") << v;
  }
  if (count % 2) samples << ", 0", ++count;  // whole 32-bit words
  std::ostringstream out;
  out << "{ sequence_id: " << seq << " fragment_id: " << board << " words: [" << 4 + count / 2
      << ", " << (mask | static_cast<uint32_t>(board) << 27) << ", " << seq << ", 0] samples: ["
      << samples.str() << "]";
  if (!metadata.empty()) out << " v172x_metadata: { " << metadata << " }";
  return out.str() + " }";
}

// A V1495 fragment of trigger type `type`, sequence ID `seq`, the given TPC
// channels in its trigger pattern and, when tv_sec is not negative, metadata
// with that readout time.
inline std::string trigger(int type, uint64_t seq, long long tv_sec = -1,
                           std::vector<int> const& channels = {}) {
  uint64_t pattern = 0;
  for (int ch : channels) pattern |= uint64_t{1} << ch;
  std::ostringstream out;
  out << "{ sequence_id: " << seq << " words: [0, " << (type << 12) << ", 0, 0, 0, 0, "
      << (pattern & 0xFFFFFFFFu) << ", " << (pattern >> 32) << ", 0, 0, 0, 0, 0]";
  if (tv_sec >= 0) out << " v1495_metadata: { tv_sec: " << tv_sec << " }";
  return out.str() + " }";
}

// The events of a job: which producer label puts which fragments under which
// instance in which event.
class Events {
 public:
  // Event `event` (from 1) gets the product (label, instance) with these fragments.
  Events& add(unsigned event, std::string const& label, std::string const& instance,
              std::vector<std::string> const& fragments) {
    std::string spec =
        "{ instance: \"" + instance + "\" events: [" + std::to_string(event) + "] fragments: [";
    for (std::size_t i = 0; i < fragments.size(); ++i) spec += (i ? ", " : "") + fragments[i];
    products_[label].push_back(spec + "] }");
    if (event > events_) events_ = event;
    return *this;
  }
  // At least n events, the last ones perhaps without products.
  Events& atLeast(unsigned n) {
    if (n > events_) events_ = n;
    return *this;
  }
  // Event `event` belongs to run `run` (default 1); runs change only upwards.
  Events& inRun(unsigned event, unsigned run) {
    runs_[event] = run;
    return *this;
  }
  unsigned count() const { return events_; }

  // The job: the producers, then RootApplication (held open at the end) and
  // the analyzers (FHiCL "label: { ... }" bodies) on the end path, in order.
  std::string job(std::map<std::string, std::string> const& analyzers, unsigned run = 1) const {
    std::string producers, path, labels = "app";
    for (auto const& [label, specs] : products_) {
      producers += label + ": { module_type: TarnTestFragments products: [";
      for (std::size_t i = 0; i < specs.size(); ++i) producers += (i ? ", " : "") + specs[i];
      producers += "] }\n";
      path += (path.empty() ? "" : ", ") + label;
    }
    std::string modules = "app: { module_type: RootApplication dont_quit: true }\n";
    for (auto const& [label, body] : analyzers) {
      modules += label + ": { " + body + " }\n";
      labels += ", " + label;
    }
    std::string source = "{ module_type: EmptyEvent firstRun: " + std::to_string(run) +
                         " firstSubRun: 1 numberEvents: " + std::to_string(events_) + " }";
    if (!runs_.empty()) {
      source = "{ module_type: TarnTestRuns events: [";
      for (unsigned e = 1; e <= events_; ++e) {
        auto it = runs_.find(e);
        source += (e > 1 ? ", \"" : "\"") + std::to_string(it == runs_.end() ? run : it->second) +
                  " 1 " + std::to_string(e) + "\"";
      }
      source += "] }";
    }
    std::string text =
        "process_name: Monitor\nservices: { scheduler: { progressEvery: 1 } }\nsource: " + source +
        "\nphysics: {\n producers: {\n" + producers + " }\n analyzers: {\n" + modules + " }\n";
    if (!path.empty()) text += " p1: [" + path + "]\n trigger_paths: [p1]\n";
    return text + " e1: [" + labels + "]\n end_paths: [e1]\n}\n";
  }

 private:
  std::map<std::string, std::vector<std::string>> products_;
  std::map<unsigned, unsigned> runs_;  // event → run, when not all in one run
  unsigned events_ = 0;
};

// What a job did: exit status, standard streams and the published canvases
// by name (the last one of a name when there are several).
struct Shown {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, json> canvases;
};

// Waits up to `seconds` for the process to end; its exit status, or -1.
inline int waitFor(pid_t pid, double seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Runs the job text in dir with the live display; after the job's `events`
// events (or when it ends early) reads every canvas the page lists, then
// quits the job through the page.
inline Shown runShown(ScratchDir const& dir, std::string const& text, unsigned events) {
  std::string const jobFile = dir.write("job.fcl", text);
  std::string const program = std::string(TARN_BIN_DIR) + "/art";
  pid_t const pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    unsetenv("TARNDAQ_PLUGIN_PATH");
    unsetenv("TARNDAQ_BATCH");
    setenv("TARNDAQ_DISPLAY_PORT", "0", 1);
    setenv("TARNDAQ_DISPLAY_HOST", "127.0.0.1", 1);
    if (!freopen(".art.stdout", "w", stdout) || !freopen(".art.stderr", "w", stderr)) _exit(126);
    execl(program.c_str(), program.c_str(), "-c", jobFile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Shown r;
  std::string const done =
      "; " + std::to_string(events) + (events == 1 ? " event in" : " events in");
  std::smatch port;
  std::regex const address("display: http://127.0.0.1:([0-9]+)/");
  for (int i = 0; i < 1200 && r.status == -1; ++i) {
    r.out = arttest::readFile(dir.file(".art.stdout"));
    r.err = arttest::readFile(dir.file(".art.stderr"));
    // After the last event, RootApplication refreshes every canvas at the end
    // of the run and logs it: the page then shows the canvases' final state.
    auto const last = r.err.find(done);
    if (std::regex_search(r.out, port, address) && last != std::string::npos &&
        r.err.find(": display refreshed (", last) != std::string::npos)
      break;
    r.status = waitFor(pid, 0.05);
  }
  if (r.status == -1 && !port.empty()) {
    httplib::Client client("127.0.0.1", std::stoi(port[1]));
    json list;
    if (auto res = client.Get("/api/canvases"); res && res->status == 200)
      list = json::parse(res->body);
    for (auto const& entry : list["canvases"])
      if (auto c = client.Get("/api/canvas/" + std::to_string(entry["id"].get<int>()));
          c && c->status == 200)
        r.canvases[entry["name"].get<std::string>()] = json::parse(c->body);
    client.Post("/api/quit", "{}", "application/json");
    r.status = waitFor(pid, 60);
  }
  if (r.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  r.out = arttest::readFile(dir.file(".art.stdout"));
  r.err = arttest::readFile(dir.file(".art.stderr"));
  return r;
}

// The objects drawn on a canvas or pad (sub-pads excluded), with their draw
// options in "_drawopt"; the legends and labels (TLegend) only when asked
// for by kind "TLegend", the data objects otherwise.
inline std::vector<json> drawn(json const& pad, std::string const& kind = "") {
  std::vector<json> objects;
  json const& list = pad["fPrimitives"];
  for (std::size_t i = 0; i < list["arr"].size(); ++i) {
    std::string const type = list["arr"][i]["_typename"];
    if (type == "TPad" || ((type == "TLegend") != (kind == "TLegend"))) continue;
    json o = list["arr"][i];
    o["_drawopt"] = list["opt"][i];
    objects.push_back(o);
  }
  return objects;
}

// Sub-pad n (from 1) of a canvas.
inline json const& pad(json const& canvas, int n) {
  int seen = 0;
  for (json const& o : canvas["fPrimitives"]["arr"])
    if (o["_typename"] == "TPad" && ++seen == n) return o;
  throw std::runtime_error("the canvas has no pad " + std::to_string(n));
}

// The histogram named `name` drawn on the pad (the first of that name).
inline json histogram(json const& pad, std::string const& name) {
  for (json const& o : drawn(pad))
    if (o["fName"] == name) return o;
  throw std::runtime_error("no histogram " + name + " on the pad");
}

// Bin contents of a 1-D histogram (0: underflow ... n+1: overflow), and of
// cell (x bin, y bin) of a 2-D one.
inline double content(json const& h, int bin) {
  return h["fArray"][bin].get<double>();
}
inline double content(json const& h, int binx, int biny) {
  int const nx = h["fXaxis"]["fNbins"].get<int>();
  return h["fArray"][binx + (nx + 2) * biny].get<double>();
}
// The bin of value v on an equal-width axis (0 below, n+1 at or above the end).
inline int binOf(json const& axis, double v) {
  int const n = axis["fNbins"].get<int>();
  double const lo = axis["fXmin"].get<double>(), hi = axis["fXmax"].get<double>();
  if (v < lo) return 0;
  if (v >= hi) return n + 1;
  return 1 + static_cast<int>((v - lo) / (hi - lo) * n);
}

// How often `what` occurs in text.
inline std::size_t occurrences(std::string const& text, std::string const& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace mondisplay

#endif
