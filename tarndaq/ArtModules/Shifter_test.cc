// Shifter in art jobs: samples moved inside the ADC range and kept where they
// would leave it, everything but the samples copied unchanged, and the
// rejected board kinds.
#include "CompressionJob_test.hh"

#include <gtest/gtest.h>

namespace {

using comptest::Digitizer;
using comptest::fragmentsProducer;
using comptest::Job;
using comptest::linesWith;
using comptest::runJob;
using comptest::ScratchDir;

struct ShiftCase {
  std::string instance;
  int shift;
  std::vector<uint16_t> in;
  std::vector<uint16_t> out;
};

// The shifted copy is compared with hand-made expected fragments that differ
// from the input in the samples only: header, metadata and the two values
// after the announced samples (in the payload, but not samples) stay.
TEST(Shifter, MovesSamplesThatStayInsideTheAdcRange) {
  std::vector<ShiftCase> const cases{
      {"V1720", 0, {0, 4095, 17, 3000}, {0, 4095, 17, 3000}},
      {"V1720", 10, {4000, 4090, 0, 4085}, {4010, 4090, 10, 4095}},
      {"V1720", -100, {50, 150, 100, 99}, {50, 50, 0, 99}},
      {"V1724", 10, {16380, 16370, 4090, 16373}, {16380, 16380, 4100, 16383}},
      {"V1724", -16383, {16383, 16382, 0, 5}, {0, 16382, 0, 5}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.instance + " shift " + std::to_string(c.shift));
    auto frag = [&](std::vector<uint16_t> samples) {
      Digitizer d;
      d.board = 6;
      d.event_size = 6;  // four samples; the two values after them are not samples
      d.metadata_serial = 12;
      samples.push_back(1000);
      samples.push_back(2000);
      d.samples = samples;
      return d;
    };
    ScratchDir dir;
    Job job;
    job.producers = "daq: " + fragmentsProducer({frag(c.in), frag(c.in)}, c.instance) +
                    "\nwant: " + fragmentsProducer({frag(c.out), frag(c.out)}, c.instance) +
                    "\nshift: { module_type: Shifter instance_name: " + c.instance +
                    " shift: " + std::to_string(c.shift) + " }";
    job.analyzers = "cmp: { module_type: TarnTestCompare expected: \"want:" + c.instance +
                    "\" actual: \"shift:" + c.instance + "\" }";
    job.path = "daq, want, shift";
    job.end_path = "cmp";
    auto const r = runJob(dir, job);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        linesWith(r.out, "TestCompare shift:" + c.instance + " events 1 fragments 2 differing 0")
            .size(),
        1u)
        << r.out;
  }
}

TEST(Shifter, UnknownBoardKindAndMissingInputFail) {
  ScratchDir dir;
  Job job;
  job.producers = "daq: " + fragmentsProducer({}) +
                  "\nshift: { module_type: Shifter instance_name: V1495 shift: 1 }";
  job.path = "daq, shift";
  auto const r = runJob(dir, job);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("invalid instance name (V1720/V1724 good)"), std::string::npos) << r.err;

  job.producers =
      "daq: " + fragmentsProducer({}) +
      "\nshift: { module_type: Shifter raw_label: other instance_name: V1720 shift: 1 }";
  auto const m = runJob(dir, job);
  EXPECT_NE(m.status, 0);
  EXPECT_NE(m.err.find("ProductNotFound"), std::string::npos) << m.err;
}

}  // namespace
