// TarnEventCheck run by the art program over hand-made fragments: the lines
// it prints and whether the event passes, for consistent events, each check
// failing, the bit masks of the counters, missing products, the fall-back to
// decompressed data and fragments too short to check.
#include "InspectionJob_test.hh"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarntest::inspectionJob;
using tarntest::passedEvents;
using tarntest::runJob;
using tarntest::ScratchDir;

// With 4 expected values, an event_size of 6 agrees, since the check takes (6 - 4) * 2 = 4 ADC
// values from the header; 9 gives 10 and 5 gives 2. The two labels must match those that
// producers() writes.
std::string const checkTable =
    "check: { module_type: TarnEventCheck raw_data_label: \"daq\" "
    "uncompressed_V1720_label: \"unhuffV1720\" expected_adc_values_V1720: 4 }";

// A V1720 fragment: sequence ID, fragment ID, event counter (header word 2)
// and event_size (4 + ADC values / 2).
std::string digitizer(uint64_t seq, unsigned id, uint32_t counter, unsigned event_size) {
  // The four samples stay the same whatever event_size says, because the total under test comes
  // from the header. The board ID sits in the top five bits of word 1, so id 2 becomes 0x10000000.
  return "{ sequence_id: " + std::to_string(seq) + " fragment_id: " + std::to_string(id) +
         " words: [" + std::to_string(event_size) + ", " + std::to_string(id << 27) + ", " +
         std::to_string(counter) + ", 0] samples: [0, 0, 0, 0] }";
}

// A V1495 fragment with the given trigger counter (word 8).
std::string trigger(uint32_t counter) {
  // Thirteen words fill the trigger record, so the length check passes and the counter is
  // compared. No sequence_id is given, as checkV1495 does not look at it.
  return "{ fragment_id: 32 words: [0, 0, 0, 0, 0, 0, 0, 0, " + std::to_string(counter) +
         ", 0, 0, 0, 0] }";
}

// The instance must be the board kind, because the filter looks products up by label and kind
// together. Several fragments are passed as one comma-separated string.
std::string product(char const* instance, std::string const& fragments) {
  return std::string("{ instance: \"") + instance + "\" fragments: [" + fragments + "] }";
}

std::string producer(char const* label, std::string const& products) {
  // The closing newline keeps this table apart from the next when producers() joins them.
  return std::string(label) + ": { module_type: TarnTestFragments products: [" + products + "] }\n";
}

// The producers "daq" and "unhuffV1720" with the given products.
std::string producers(std::string const& daq, std::string const& unhuff = "") {
  // Both tables are written even when unhuff is empty, since the job's path names both labels; the
  // fall-back lookup then finds no product.
  return producer("daq", daq) + producer("unhuffV1720", unhuff);
}

// One job of a single event, with what the filter must print and decide.
struct Case {
  char const* what;
  unsigned event;
  std::string jobProducers;
  // Compared with the whole of standard output, so "" demands silence and the order of the lines
  // counts.
  std::string out;
  bool passes;
};

// Each case runs as a job of its own and is judged on the exact output and on whether the event
// passed, so a missing line and a superfluous one both fail.
TEST(TarnEventCheck, PrintsEachDisagreementAndRejectsTheEvent) {
  // 16777221, or 0x1000005: wider than either mask, so counters holding just 5 must still agree
  // with it. The sequence ID is compared in full and has to be the whole number.
  unsigned const big = (1u << 24) + 5;  // event number whose low 24 bits are 5
  // Two fragments that agree with event 5, so the loop over the product has more than one to
  // accept.
  std::string const good1720 =
      product("V1720", digitizer(5, 1, 5, 6) + ", " + digitizer(5, 2, 5, 6));
  // Masks at work: 4096 + 5 keeps 5 in its low 12 bits and passes, while 0xFFFFF004 keeps 4 and
  // fails, though the message shows all 32 bits. In the last case payloads are padded to 64-bit
  // words: two words make 8 bytes, three become four. The sequence check runs before the length
  // check, so the absence of its line there means that a fragment without sequence_id carries the
  // event number.
  Case const cases[] = {
      {"consistent", 5, producers(good1720 + ", " + product("V1495", trigger(5))), "", true},
      {"counters compared in their low bits", big,
       producers(product("V1720", digitizer(big, 1, 5, 6)) + ", " + product("V1495", trigger(big))),
       "", true},
      {"trigger counter compared in its low 12 bits", 5,
       producers(good1720 + ", " + product("V1495", trigger(4096 + 5))), "", true},
      {"every V1720 check fails", 5,
       producers(product("V1720", digitizer(6, 2, 0xABCDE, 9)) + ", " +
                 product("V1495", trigger(5))),
       "*** ERROR: the fragment sequence number (6) in fragment 2 does not match event number "
       "(5).\n"
       "*** ERROR in event 5: the least significant 24 bits of the V1720 event counter in "
       "fragment 2 (0xabcde) do not match the least significant 24 bits of the event number "
       "(0x5).\n"
       "*** ERROR in event 5: the total number of ADC values (10) in fragment 2 does not match "
       "the expected number (4).\n",
       false},
      {"trigger counter differs; hexadecimal of all 32 bits", big,
       producers(product("V1720", digitizer(big, 1, 5, 6)) + ", " +
                 product("V1495", trigger(0xFFFFF004))),
       "*** ERROR in event 16777221: the least significant 12 bits of the V1495 trigger counter "
       "(0xfffff004) do not match the least significant 12 bits of the event number "
       "(0x1000005).\n",
       false},
      {"no V1720 data", 5, producers(product("V1495", trigger(5))),
       "*** ERROR in event 5: failed to find raw or uncompressed V1720 data.\n", false},
      {"no V1495 data after the V1720 checks", 5,
       producers(product("V1720", digitizer(4, 1, 5, 6))),
       "*** ERROR: the fragment sequence number (4) in fragment 1 does not match event number "
       "(5).\n"
       "*** ERROR in event 5: failed to find V1495 data.\n",
       false},
      {"decompressed V1720 data when the raw data are missing", 5,
       producers(product("V1495", trigger(5)) + ", " + product("V1724", digitizer(1, 1, 1, 99)),
                 product("V1720", digitizer(5, 3, 5, 5))),
       "*** ERROR in event 5: the total number of ADC values (2) in fragment 3 does not match "
       "the expected number (4).\n",
       false},
      {"fragments too short to check", 5,
       producers(product("V1720", "{ fragment_id: 1 words: [6, 0] }") + ", " +
                 product("V1495", "{ fragment_id: 32 words: [0, 0, 0] }")),
       "*** ERROR in event 5: fragment 1 holds 8 bytes of payload, too few for the 16-byte "
       "V1720 header.\n"
       "*** ERROR in event 5: V1495 fragment 32 cannot be checked: payload of 4 32-bit words is "
       "shorter than the 13-word trigger record.\n",
       false},
  };
  for (auto const& c : cases) {
    ScratchDir dir;
    auto const r = runJob(dir, inspectionJob(c.event, 1, c.jobProducers, checkTable, "",
                                             "daq, unhuffV1720, check", ""));
    // A rejected event is no job error, so the status is 0 in failing cases too. ASSERT leaves the
    // whole test here, and the remaining cases do not run.
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    // With one event per job, the count of passed events is 1 or 0.
    EXPECT_EQ(passedEvents(r.err), c.passes ? 1 : 0) << c.what;
  }
}

// Needs two events in one job: the check of event 1 has already printed when the dump of that
// event sets the flag, so only event 2 can show the effect.
TEST(TarnEventCheck, HexadecimalNumbersIgnoreFlagsLeftByTheDump) {
  // The dump of event 1 leaves std::showbase on standard output; the check of
  // event 2 still prints exactly one 0x before each hexadecimal number.
  ScratchDir dir;
  // The same fragments serve both events, and 0x1F differs from 1 and 2, so the counter checks
  // print hexadecimal numbers each time. The V1495 product is essential: this digitizer fragment
  // has no metadata, so it is printTrigger that sets the flag.
  std::string const daq = producers(product("V1720", digitizer(0, 1, 0x1F, 6)) + ", " +
                                    product("V1495", trigger(0x1F)));
  std::string const dump =
      "dump: { module_type: TarnEventDump raw_data_label: \"daq\" "
      "uncompressed_V1720_label: \"u\" uncompressed_V1724_label: \"u\" }";
  // The dump goes in the last argument, apart from the path that ends in the filter, so the
  // rejection of event 1 does not keep it from running.
  auto const r =
      runJob(dir, inspectionJob(1, 2, daq, checkTable, dump, "daq, unhuffV1720, check", "dump"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string const event2 =
      "*** ERROR in event 2: the least significant 24 bits of the V1720 event counter in "
      "fragment 1 (0x1f) do not match the least significant 24 bits of the event number (0x2).";
  // A search instead of an exact comparison, because the output also holds the dump's sections and
  // the other failures.
  EXPECT_NE(r.out.find(event2), std::string::npos) << r.out;
  // A number sent straight to standard output with the flag set would read 0x0x1f.
  EXPECT_EQ(r.out.find("0x0x"), std::string::npos) << r.out;
}

}  // namespace
