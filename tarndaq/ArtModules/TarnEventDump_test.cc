// TarnEventDump run by the art program over hand-made fragments: every line of
// the four sections, the fall-back to decompressed digitizer data, events
// without products, and the fragments that end the event with an error.
#include "InspectionJob_test.hh"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarntest::inspectionJob;
using tarntest::runJob;
using tarntest::ScratchDir;

// Has no compressed_label, so it defaults to "" and printCodeTable returns at once; the expected
// outputs hold no code-table lines.
std::string const dumpTable =
    "dump: { module_type: TarnEventDump raw_data_label: \"daq\" "
    "uncompressed_V1720_label: \"unhuffV1720\" uncompressed_V1724_label: \"unhuffV1724\" }";

// A dump job over events numbered from first_event whose fragments come from
// the producers given (FHiCL tables), run in the order of `labels`.
std::string dumpJob(unsigned first_event, unsigned events, std::string const& producers,
                    std::string const& labels = "daq") {
  // The filter argument stays empty and the dump is named last. Every producer whose products the
  // dump should find has to appear in labels, as the default covers "daq" alone.
  return inspectionJob(first_event, events, producers, "", dumpTable, labels, "dump");
}

// One event with every kind of fragment: digitizers with and without
// metadata (model byte 24), TDC fragments with two and with no global
// header, trigger fragments with metadata, with a whole day and an hour in the
// coarse count, and with whole seconds in the fine count.
std::string const everyKind = R"(
daq: { module_type: TarnTestFragments products: [
  { instance: "V1720" fragments: [
    { fragment_id: 3 words: [0x0000000C, 0x180000FF, 0x00000007, 0x12345678]
      samples: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]
      v172x_metadata: { v17xx_model: 24 sample_bits: 12 sample_rate_MHz: 250 } },
    { fragment_id: 4 words: [0x4, 0x20000000, 0xFF000007, 0] } ] },
  { instance: "V1190" fragments: [
    { fragment_id: 33 words: [0x40000123, 0x00000001, 0x40000160, 0xC0000000] },
    { fragment_id: 34 words: [0x1, 0x2] } ] },
  { instance: "V1495" fragments: [
    { fragment_id: 32 words: [0x00050D0D, 0x12347ABC, 0, 0xFF00007D, 50, 0, 0, 0, 7, 0, 0, 0, 0]
      v1495_metadata: { tv_sec: 100 tv_usec: 5 firmware_version: 3 } },
    { fragment_id: 40 words: [0, 0x3000, 0, 90000, 0, 0, 0, 0, 7, 0, 0, 0, 0] },
    { fragment_id: 41 words: [0, 0x2000, 0, 10, 100000100, 0, 0, 0, 7, 0, 0, 0, 0] } ] } ] }
)";

// Compares the whole output, so the order of the sections, the empty line after each and the
// decimal numbers are all fixed, even after the dump has set std::showbase.
TEST(TarnEventDump, PrintsEverySectionLineForLine) {
  ScratchDir dir;
  auto const r = runJob(dir, dumpJob(7, 1, everyKind));
  ASSERT_EQ(r.status, 0) << r.err;
  // Fragment 3 has event_size 12, hence (12 - 4) * 2 = 16 ADC values; its board ID is 0x180000FF
  // >> 27 = 3, and 0xFF000007 in fragment 4 shows that just the low 24 bits count events. In
  // fragment 33 the last global header wins: 0x160 >> 5 = 11, not 9 from 0x123. In the trigger
  // times, 90000 s is a day and an hour, of which the time of day keeps 01:00:00, and 100000100
  // ticks of 20 ns are 2 s and 100 ticks, so 10 s becomes 12.000002.
  EXPECT_EQ(r.out,
            "Run 1, subrun 1, event 7 has 2 V1720 fragment(s).\n"
            "  Fragment 3 has size 13 words.\n"
            "    board ID 3, data size = 12, total ADC values = 16, event counter = 7.\n"
            "    model number = 24, sample bits = 12, sample rate = 250 MHz\n"
            "  Fragment 4 has size 5 words.\n"
            "    board ID 4, data size = 4, total ADC values = 0, event counter = 7.\n"
            "\n"
            "Run 1, subrun 1, event 7 has zero V1724 fragments.\n"
            "\n"
            "Run 1, subrun 1, event 7 has 2 V1190 fragment(s).\n"
            "  Fragment 33 has size 5 words.\n"
            "    event count = 11\n"
            "  Fragment 34 has size 4 words.\n"
            "    event count = 0\n"
            "\n"
            "Run 1, subrun 1, event 7 has 3 V1495 fragment(s).\n"
            "  Fragment 32 has size 13 words.\n"
            "    trigger type = 7, trigger counter = 7, run number = 5\n"
            "    trigger GPS time in run = 00:02:05.000001 (coarse,fine = 125,50)\n"
            "    firmware version = 3, trigger readout time on Linux = "
            "1970-Jan-01 00:01:40.000005 UTC\n"
            "  Fragment 40 has size 10 words.\n"
            "    trigger type = 3, trigger counter = 7, run number = 0\n"
            "    trigger GPS time in run = 01:00:00.000000 (coarse,fine = 90000,0)\n"
            "  Fragment 41 has size 10 words.\n"
            "    trigger type = 2, trigger counter = 7, run number = 0\n"
            "    trigger GPS time in run = 00:00:12.000002 (coarse,fine = 10,100000100)\n"
            "\n");
}

// Separates a product that is absent from one that is present but empty, which the dump words
// differently: "has zero V1724 fragments." against "has 0 V1724 fragment(s)."
TEST(TarnEventDump, FallsBackToDecompressedDigitizersAndPrintsMissingKinds) {
  // Event 1: V1720 only decompressed; V1724 both raw (an empty vector, which
  // wins) and decompressed. Event 2: nothing at all.
  ScratchDir dir;
  // The "daq" V1724 product has no fragments key and comes out empty, yet the lookup succeeds, so
  // the fragment under unhuffV1724 must not show. "events: [1]" keeps each product out of event 2.
  auto const r = runJob(dir, dumpJob(1, 2, R"(
daq: { module_type: TarnTestFragments products: [ { instance: "V1724" events: [1] } ] }
unhuffV1720: { module_type: TarnTestFragments products: [
  { instance: "V1720" events: [1] fragments: [ { fragment_id: 0 words: [0x4, 0, 1, 0] } ] } ] }
unhuffV1724: { module_type: TarnTestFragments products: [
  { instance: "V1724" events: [1] fragments: [ { words: [0x4, 0, 1, 0] } ] } ] }
)",
                                     "daq, unhuffV1720, unhuffV1724"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Event 1 mixes the outcomes: V1720 through the second label, V1724 raw and empty, and V1190 and
  // V1495 absent with no second label to try.
  std::string expected =
      "Run 1, subrun 1, event 1 has 1 V1720 fragment(s).\n"
      "  Fragment 0 has size 5 words.\n"
      "    board ID 0, data size = 4, total ADC values = 0, event counter = 1.\n"
      "\n"
      "Run 1, subrun 1, event 1 has 0 V1724 fragment(s).\n"
      "\n"
      "Run 1, subrun 1, event 1 has zero V1190 fragments.\n"
      "\n"
      "Run 1, subrun 1, event 1 has zero V1495 fragments.\n"
      "\n";
  // The kinds stand in the order in which analyze() prints them. The second newline is the empty
  // line that closes a section even when nothing was found.
  for (char const* kind : {"V1720", "V1724", "V1190", "V1495"})
    expected += std::string("Run 1, subrun 1, event 2 has zero ") + kind + " fragments.\n\n";
  EXPECT_EQ(r.out, expected);
}

// Each job must end with status 1 and name its cause on standard error. The missing key already
// fails in the constructor, the other cases while a fragment is being printed.
TEST(TarnEventDump, UnreadableFragmentsAndMissingKeysFailWithAClearMessage) {
  struct Case {
    char const* what;
    std::string job;
    // A part of the expected error text, chosen to tell this failure from the others; the rest of
    // the message may change freely.
    char const* message;
  };
  // Builds a one-event job whose single product holds the given fragment table under the given
  // board kind, so the instance decides which printer reads it.
  auto const oneFragment = [](char const* instance, std::string const& fragment) {
    return dumpJob(1, 1,
                   std::string("daq: { module_type: TarnTestFragments products: [ "
                               "{ instance: \"") +
                       instance + "\" fragments: [ " + fragment + " ] } ] }");
  };
  // A complete 13-word record, so printTrigger gets past its length check and reaches the
  // metadata. The text is left open, with a blank at the end, for the metadata key and closing
  // brace to follow.
  std::string const trigger = "words: [0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0] ";
  // The limits are hit closely: two words give 8 bytes where the digitizer header needs 16, and
  // 253402300800 is one second past the last that readoutTime accepts. The last case has a full
  // header, so it gets as far as the metadata, where the smaller V1495 record stands in place of
  // the digitizer's.
  Case const cases[] = {
      {"missing key",
       inspectionJob(1, 1, "", "",
                     "dump: { module_type: TarnEventDump raw_data_label: \"daq\" "
                     "uncompressed_V1720_label: \"u\" }",
                     "", "dump"),
       "uncompressed_V1724_label"},
      {"digitizer payload shorter than its header", oneFragment("V1720", "{ words: [0xC, 0] }"),
       "16-byte digitizer header"},
      {"trigger payload shorter than its record", oneFragment("V1495", "{ words: [0, 0, 0] }"),
       "13-word trigger record"},
      {"readout time beyond the calendar",
       oneFragment("V1495", "{ " + trigger + "v1495_metadata: { tv_sec: 253402300800 } }"),
       "outside the calendar years 1400 to 9999"},
      {"digitizer metadata smaller than the record",
       oneFragment("V1724", "{ words: [4, 0, 1, 0] v1495_metadata: {} }"), "InvalidRequest"},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    auto const r = runJob(dir, c.job);
    // EXPECT lets the loop go on, so one run reports each case that fails.
    EXPECT_EQ(r.status, 1) << c.what;
    // Standard output is not compared, since a job may print section headers and fragment lines
    // before the exception ends it.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
  }
}

}  // namespace
