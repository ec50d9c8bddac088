// CheckSim run by the art program: every V1724 sample of hand-made and
// simulated fragments in the histogram of the job's histogram file (read back
// with TFile), and the failures that end the job (missing product, no
// TFileService, a fragment shorter than its header says, a histogram file
// that cannot be made).
#include "InspectionJob_test.hh"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TFile.h"
#include "TH1F.h"

namespace {

using tarntest::ScratchDir;

// A V1724 fragment holding `samples` (comma-separated), with an event_size
// of 4 header words plus `sample_words` (the samples' true size unless the
// fragment is to lie about it).
std::string digitizer(std::string const& samples, unsigned sample_words) {
  return "{ fragment_id: 5 type: 4 words: [" + std::to_string(4 + sample_words) +
         ", 0, 0, 0] samples: [" + samples + "] }";
}

// The producer "daq" putting V1724 products: fragments[i] into event i + 1.
std::string producer(std::vector<std::string> const& fragmentsPerEvent) {
  std::string products;
  for (std::size_t i = 0; i < fragmentsPerEvent.size(); ++i)
    products += std::string(i ? ", " : "") + "{ instance: \"V1724\" events: [" +
                std::to_string(i + 1) + "] fragments: [" + fragmentsPerEvent[i] + "] }";
  return "daq: { module_type: TarnTestFragments products: [" + products + "] }\n";
}

std::string const checkTable = "check: { module_type: CheckSim }\n";

std::string job(std::vector<std::string> const& fragmentsPerEvent, unsigned events) {
  return tarntest::inspectionJob(1, events, producer(fragmentsPerEvent), "", checkTable, "daq",
                                 "check");
}

// The histogram of the file (in the directory of the module's label), or null.
std::unique_ptr<TH1F> histogram(std::string const& path) {
  TFile f(path.c_str());
  return std::unique_ptr<TH1F>(dynamic_cast<TH1F*>(f.Get("check/v1724 counts")));
}

TEST(CheckSim, FillsEverySampleOfEveryV1724Fragment) {
  ScratchDir dir;
  // Event 1: two fragments; event 2: an empty vector; event 3: one fragment.
  std::string const text = job({digitizer("0, 65535, 5, 5", 2) + ", " + digitizer("5, 100", 1), "",
                                digitizer("16383, 16383", 1)},
                               3);
  auto const r = arttest::runArt(dir, {"-c", dir.write("job.fcl", text), "-T", "hists.root"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto h = histogram(dir.file("hists.root"));
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->GetTitle(), "channel counts for v1724");
  EXPECT_EQ(h->GetNbinsX(), 65536);
  EXPECT_DOUBLE_EQ(h->GetXaxis()->GetXmin(), -0.5);
  EXPECT_DOUBLE_EQ(h->GetXaxis()->GetXmax(), 65535.5);
  struct Bin {
    double value;
    int bin;
    double count;
  };
  Bin const bins[] = {{0, 1, 1}, {5, 6, 3}, {100, 101, 1}, {16383, 16384, 2}, {65535, 65536, 1}};
  for (auto const& b : bins) {
    EXPECT_EQ(h->FindFixBin(b.value), b.bin) << b.value;
    EXPECT_EQ(h->GetBinContent(b.bin), b.count) << b.value;
  }
  EXPECT_EQ(h->GetBinContent(0), 0);
  EXPECT_EQ(h->GetBinContent(65537), 0);
  EXPECT_EQ(h->GetEntries(), 8);
  EXPECT_DOUBLE_EQ(h->GetMean(), (0 + 65535 + 5 + 5 + 5 + 100 + 2 * 16383) / 8.0);
}

TEST(CheckSim, SimulatedV1724DataGiveOneEntryPerSample) {
  ScratchDir dir;
  std::string const text =
      "process_name: Check\n"
      "services: { scheduler: { progressEvery: 0 } TFileService: { fileName: \"sim.root\" } }\n"
      "source: { module_type: TarnDetectorSim numberEvents: 3 boards: 1 v1724_boards: 2 "
      "record_length: 200 channel_mask: 0x0F }\n"
      "physics: { analyzers: { " +
      checkTable + " } e1: [check] end_paths: [e1] }\n";
  auto const r = arttest::runArt(dir, {"-c", dir.write("job.fcl", text)});
  ASSERT_EQ(r.status, 0) << r.err;
  auto h = histogram(dir.file("sim.root"));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetEntries(), 3 * 2 * 4 * 200);  // events x boards x channels x samples
  EXPECT_NEAR(h->GetMean(), 4 * 3600, 200);     // the V1724 baseline, 14 bits
  EXPECT_EQ(h->GetBinContent(65537), 0);
}

TEST(CheckSim, FailuresEndTheJob) {
  std::string const good = digitizer("7, 7", 1);
  struct Case {
    char const* what;
    std::string text;
    std::vector<std::string> extra;
    char const* message;
    bool fileWritten;  // the histogram of event 1 still reaches the file
  };
  Case const cases[] = {
      {"event without the V1724 product",
       job({good}, 2),
       {"-T", "h.root"},
       "ProductNotFound",
       true},
      {"fragment shorter than its header says",
       job({good, digitizer("1, 2", 500)}, 2),
       {"-T", "h.root"},
       "BadFragment",
       true},
      {"no TFileService", job({good}, 1), {}, "ServiceNotFound", false},
      {"histogram file that cannot be made",
       job({good}, 1),
       {"-T", "no/such/dir/h.root"},
       "cannot be created",
       false},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args{"-c", dir.write("job.fcl", c.text)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto const r = arttest::runArt(dir, args);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    if (c.fileWritten) {
      auto h = histogram(dir.file("h.root"));
      ASSERT_NE(h, nullptr) << c.what;
      EXPECT_EQ(h->GetBinContent(8), 2) << c.what;
    }
  }
}

}  // namespace
