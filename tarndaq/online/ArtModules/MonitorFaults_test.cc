// Every digitizer monitor in one job over the same damaged fragments: each
// skips a fragment it cannot use with one log line per run and kind of
// fault, goes on with the event's good fragment, and the job ends normally.
#include "MonitorDisplay_test.hh"

#include "TFile.h"
#include "TH1.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mondisplay;

constexpr int kRandom = 5;
// 100 samples at 100 MHz with the trigger at sample 20: the windows of
// 0.1 to 0.2 µs and their baselines lie inside the record.
std::string const kMetadata = "sample_rate_MHz: 100 record_length: 100 post_trigger: 80";

// The damaged fragments, all of board 1: what is wrong, the fragment, the
// text its log line holds, and whether the monitors that read no metadata
// (WFViewer, MonitorBaseline) can still use it.
// A channel record with some noise, so that the power spectrum is finite.
std::vector<uint16_t> noisy() {
  std::vector<uint16_t> v(100);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(1000 + (i * 7) % 5);
  return v;
}

struct Damage {
  char const* what;
  std::string (*fragment)(uint64_t seq);
  char const* logged;
  bool usableWithoutMetadata;
};

std::string shortMetadata(uint64_t seq) {
  // A trigger record (24 bytes) where the 32-byte digitizer record belongs.
  std::string f = digitizer(1, {{0, std::vector<uint16_t>(100, 1000)}}, seq);
  return f.substr(0, f.rfind('}')) + "v1495_metadata: { tv_sec: 1 } }";
}
std::string noMetadata(uint64_t seq) {
  return digitizer(1, {{0, std::vector<uint16_t>(100, 1000)}}, seq);
}
std::string lyingHeader(uint64_t seq) {
  std::ostringstream os;  // event_size 100 words, 2 words of samples
  os << "{ sequence_id: " << seq << " fragment_id: 1 words: [100, " << (1u | 1u << 27) << ", "
     << seq << ", 0, 1, 2] v172x_metadata: { " << kMetadata << " } }";
  return os.str();
}
std::string noChannels(uint64_t seq) {
  std::ostringstream os;
  os << "{ sequence_id: " << seq << " fragment_id: 1 words: [6, " << (1u << 27) << ", " << seq
     << ", 0, 1, 2] v172x_metadata: { " << kMetadata << " } }";
  return os.str();
}

Damage const kDamages[] = {
    {"short metadata", shortMetadata, "skipped: metadata of 24 bytes is shorter than the 32-byte",
     false},
    {"no metadata", noMetadata, "skipped: no metadata", true},
    {"header lying about its size", lyingHeader, "skipped: event_size 100 needs 50 payload words",
     false},
    {"empty channel mask", noChannels, "skipped: channel_mask is empty", false},
};

struct Monitor {
  char const* category;  // the log category: the class name
  char const* config;
  bool needsMetadata;
};

Monitor const kMonitors[] = {
    {"WFViewer", "module_type: WFViewer prescale: 1", false},
    {"MonitorBaseline", "module_type: MonitorBaseline", false},
    {"PowerSpectrum", "module_type: PowerSpectrum lg: 0 prescale: 1", true},
    {"MonitorSer", "module_type: MonitorSer start_us: 0.1 stop_us: 0.2 prescale: 1", true},
    {"MonitorSpectrum", "module_type: MonitorSpectrum start_us: 0.1 stop_us: 0.2 prescale: 1000",
     true},
};

// The lines of text that hold both pieces.
std::size_t linesWith(std::string const& text, std::string const& a, std::string const& b) {
  std::istringstream is(text);
  std::size_t n = 0;
  for (std::string line; std::getline(is, line);)
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) ++n;
  return n;
}

TEST(MonitorFaults, EveryMonitorSkipsDamagedFragmentsWithOneLinePerRunAndKind) {
  // Run 1 meets every damage twice, run 2 once; in each event the damaged
  // fragment comes before board 0's good one, so that it is also the run's
  // first fragment (where PowerSpectrum sets its transform up).
  constexpr unsigned kKinds = sizeof kDamages / sizeof kDamages[0];
  Events ev;
  for (unsigned e = 1; e <= 3 * kKinds; ++e) {
    Damage const& d = kDamages[(e - 1) % kKinds];
    ev.add(e, "daq", "V1495", {trigger(kRandom, e)});
    ev.add(e, "daq", "V1720", {d.fragment(e), digitizer(0, {{0, noisy()}}, e, kMetadata)});
    ev.inRun(e, e <= 2 * kKinds ? 1 : 2);
  }
  std::map<std::string, std::string> analyzers;
  for (Monitor const& m : kMonitors) analyzers[m.category] = m.config;
  analyzers["MonitorSer"] += " hists_file: \"ser.root\"";
  // A batch job: without the display holder, nothing waits at the end.
  std::string text = ev.job(analyzers);
  text.replace(text.find("app: {"), text.find('\n', text.find("app: {")) - text.find("app: {"), "");
  text.replace(text.find("[app, "), 6, "[");
  ScratchDir dir;
  arttest::JobResult const r =
      arttest::runArt(dir, {"-c", dir.write("job.fcl", text)}, {{"TARNDAQ_BATCH", "1"}});
  ASSERT_EQ(r.status, 0) << r.err;

  for (Monitor const& m : kMonitors)
    for (Damage const& d : kDamages) {
      bool const skipped = m.needsMetadata || !d.usableWithoutMetadata;
      EXPECT_EQ(linesWith(r.err, std::string(m.category) + ": V1720 fragment 1 (", d.logged),
                skipped ? 2u : 0u)
          << m.category << ", " << d.what << "\n"
          << r.err;
    }
  // The good fragments were used: PowerSpectrum set its transform up from
  // them in each run, MonitorSer filled every one of run 2.
  EXPECT_EQ(occurrences(r.err, "DW = 100 N = 125 FS = 1e+08"), 2u) << r.err;
  TFile file(dir.file("ser.root").c_str());
  // The caller owns what Get returns.
  std::unique_ptr<TObject> read(file.Get("Ser0"));
  auto const* ser0 = dynamic_cast<TH1*>(read.get());
  ASSERT_NE(ser0, nullptr);
  EXPECT_EQ(ser0->GetEntries(), kKinds);
}

}  // namespace
