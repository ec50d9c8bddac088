// fhicl_parse_bench: how long fhicl::ParameterSet::make takes on documents
// of the size run control accepts (512 KiB), shaped to stress the lookup of
// table members by name, next to a document shaped like a real job file; and
// how long the work that follows takes on the widest of them: comparing two
// sets whose members come in opposite orders, reading every key, writing.
//
// Usage: fhicl_parse_bench [runs] (default 3); each figure is the best of
// `runs` runs.
#include "fhiclcpp/ParameterSet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDocBytes = 512 * 1024;

// The i-th of the three-character names "aaa", "aab", ...: the shortest
// names that give tens of thousands of distinct keys.
std::string shortName(std::size_t i) {
  static std::string const first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  static std::string const rest = first + "0123456789";
  std::string name(3, ' ');
  name[2] = rest[i % rest.size()];
  i /= rest.size();
  name[1] = rest[i % rest.size()];
  name[0] = first[i / rest.size()];
  return name;
}

// "aaa:1\naab:1\n...": as many distinct top-level keys as fit in kDocBytes.
std::vector<std::string> wideKeys() {
  std::vector<std::string> keys;
  for (std::size_t bytes = 0; bytes + 6 <= kDocBytes; bytes += 6)
    keys.push_back(shortName(keys.size()));
  return keys;
}

std::string wideDoc(std::vector<std::string> const& keys) {
  std::string doc;
  for (auto const& k : keys) doc += k + ":1\n";
  return doc;
}

// The same keys, each defined in the prolog and the last one used after it:
// all but that one are removed from the set when the document ends.
std::string prologDoc(std::vector<std::string> const& keys) {
  return "BEGIN_PROLOG\n" + wideDoc(keys) + "END_PROLOG\nlast: @local::" + keys.back() + "\n";
}

// n members k0 ... k<n-1>, then each erased in the order defined.
std::string eraseDoc(int n) {
  std::string doc;
  for (int i = 0; i < n; ++i) doc += "k" + std::to_string(i) + ": 1\n";
  for (int i = 0; i < n; ++i) doc += "k" + std::to_string(i) + ": @erase\n";
  return doc;
}

// A job file: module defaults in a prolog, services, and a physics table of
// producers (some written out, some copied from the defaults and overridden
// by dotted keys), analyzers, one path per producer and the list of paths;
// as many producers as fit in kDocBytes.
std::string jobDoc() {
  std::string doc = "BEGIN_PROLOG\n";
  for (int d = 0; d < 8; ++d) {
    std::string const n = std::to_string(d);
    doc += "defaults" + n + ": { module_type: TarnCompression table_file: \"table" + n +
           ".txt\" use_diffs: false thresholds: [1, 2, 3, 4] window: { start: -20 stop: 80 } }\n";
  }
  doc +=
      "END_PROLOG\n"
      "process_name: bench\n"
      "services: {\n"
      "  message: { destinations: { log: { type: file filename: \"bench.log\" } } }\n"
      "  scheduler: { wantSummary: true num_threads: 4 }\n"
      "}\n"
      "source: { module_type: TarnDetectorSim maxEvents: 1000 boards: [0, 1, 2, 3, 4] }\n"
      "physics: {\n  producers: {\n";
  std::string tail = "  }\n  analyzers: {\n    check: { module_type: Check }\n  }\n";
  std::string paths = "  trigger_paths: [";
  std::string after;
  for (int m = 0; doc.size() + tail.size() + paths.size() + after.size() < kDocBytes - 400; ++m) {
    std::string const n = std::to_string(m);
    if (m % 2 == 0) {
      doc += "    huff" + n + ": { module_type: TarnCompression table_file: \"t" + n +
             ".txt\" use_diffs: true channels: [0, 1, 2, 3, 4, 5, 6, 7] gains: [1.0, 1.25, 0.5, "
             "2e-1] cuts: { low: 10 high: 4000 window: { start: -20 stop: 80 } } }\n";
    } else {
      doc += "    huff" + n + ": @local::defaults" + std::to_string(m % 8) + "\n";
      after += "physics.producers.huff" + n + ".use_diffs: true\n";
    }
    tail += "  p" + n + ": [huff" + n + ", check]\n";
    paths += (m ? ", p" : "p") + n;
  }
  return doc + tail + paths + "]\n}\n" + after;
}

// The best time of `runs` calls of f, in seconds.
double best(int runs, std::function<void()> const& f) {
  double t = 1e300;
  for (int r = 0; r < runs; ++r) {
    auto const t0 = Clock::now();
    f();
    t = std::min(t, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return t;
}

void figure(std::string const& what, double seconds, std::string const& note = "") {
  std::printf("%-64s %8.4f s%s\n", what.c_str(), seconds, note.c_str());
}

void parseFigure(std::string const& what, std::string const& doc, int runs) {
  double const t = best(runs, [&] { fhicl::ParameterSet::make(doc); });
  figure("parse " + what + " (" + std::to_string(doc.size() / 1024) + " KiB)", t);
}

}  // namespace

int main(int argc, char** argv) {
  int const runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::string> const keys = wideKeys();
  std::string const wide = wideDoc(keys);
  std::string const job = jobDoc();

  std::printf("best of %d runs\n", runs);
  parseFigure("wide: " + std::to_string(keys.size()) + " top-level keys", wide, runs);
  parseFigure("erase: 30000 members, then 30000 @erase", eraseDoc(30000), runs);
  parseFigure("prolog: " + std::to_string(keys.size()) + " keys, removed at the end",
              prologDoc(keys), runs);
  parseFigure("job file: nested tables, sequences, references", job, runs);

  fhicl::ParameterSet const p = fhicl::ParameterSet::make(wide);
  std::vector<std::string> reversed(keys.rbegin(), keys.rend());
  fhicl::ParameterSet const q = fhicl::ParameterSet::make(wideDoc(reversed));
  bool same = false;
  double const tEqual = best(runs, [&] { same = p == q; });
  figure("wide set == the same in reverse order", tEqual, same ? "  (equal)" : "  (NOT EQUAL)");
  long sum = 0;
  double const tGet = best(runs, [&] {
    sum = 0;
    for (auto const& k : keys) sum += p.get<int>(k);
  });
  figure("wide set: get<int> of every key", tGet, "  (sum " + std::to_string(sum) + ")");
  figure("wide set: to_string", best(runs, [&] { p.to_string(); }));
  fhicl::ParameterSet const j = fhicl::ParameterSet::make(job);
  figure("job set: get<ParameterSet> of each producer", best(runs, [&] {
           auto const producers = j.get<fhicl::ParameterSet>("physics.producers");
           for (auto const& name : producers.get_pset_names())
             producers.get<fhicl::ParameterSet>(name);
         }));
  return same ? 0 : 1;
}
