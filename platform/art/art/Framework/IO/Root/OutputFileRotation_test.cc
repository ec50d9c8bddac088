// When an output starts a new file: the fileProperties it accepts and
// refuses, and the decision at each kind of boundary as events, bytes and
// time go by.
#include "art/Framework/IO/Root/OutputFileRotation.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <gtest/gtest.h>

namespace art {
namespace {

using namespace std::chrono_literals;

// The text is the output's whole configuration, not the table alone, so a case can also leave
// fileProperties out. The second argument only names the table in messages;
// RefusesBadFileProperties looks for that prefix.
FileLimits limitsOf(std::string const& text) {
  return FileLimits::read(fhicl::ParameterSet::make(text), "outputs.out.fileProperties");
}

TEST(OutputFileRotation, ReadsFileProperties) {
  EXPECT_FALSE(limitsOf("fileName: \"x\"").any());
  // A granularity alone says where a file may change, not when, so any() stays false.
  EXPECT_FALSE(limitsOf("fileProperties: { granularity: Run }").any());
  FileLimits const l =
      limitsOf("fileProperties: { maxEvents: 5 maxSize: 2 maxAge: 0.5 granularity: SubRun }");
  EXPECT_EQ(l.maxEvents, 5u);
  // maxSize is given in KiB and kept in bytes: 2 x 1024 = 2048.
  EXPECT_EQ(l.maxBytes, 2048u);
  // 0.5 has an exact binary form, so comparing for equality holds here.
  EXPECT_EQ(l.maxAgeSeconds, 0.5);
  EXPECT_EQ(l.granularity, Boundary::SubRun);
  // With no granularity given, the finest one applies.
  EXPECT_EQ(limitsOf("fileProperties: { maxEvents: 1 }").granularity, Boundary::Event);
}

TEST(OutputFileRotation, RefusesBadFileProperties) {
  struct Case {
    char const* table;
    char const* key;
  };
  std::vector<Case> const cases{
      {"maxEvents: 0", "maxEvents"},
      {"maxEvent: 3", "maxEvent"},  // a misspelt limit would be no limit
      {"maxSize: 0", "maxSize"},
      {"maxSize: 18014398509481984", "maxSize"},  // 2^54 KiB: more bytes than 64 bits hold
      {"maxAge: -1", "maxAge"},
      {"maxAge: 0", "maxAge"},
      {"granularity: Hour", "granularity"},
  };
  for (auto const& c : cases) {
    // The failure inside the try is reached only when read() returns, that is, when the bad table
    // was accepted.
    try {
      limitsOf(std::string("fileProperties: { ") + c.table + " }");
      ADD_FAILURE() << c.table << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "Configuration");
      // The message has to give the full path of the key, so that a user with several outputs can
      // tell which table is meant.
      EXPECT_NE(e.explain_self().find(std::string("outputs.out.fileProperties.") + c.key),
                std::string::npos)
          << e.explain_self();
    }
  }
}

TEST(OutputFileRotation, StartsANewFileAtTheGranularityOnceALimitIsReached) {
  using B = Boundary;
  struct Case {
    char const* what;
    char const* table;
    unsigned events;           // written to the file
    std::uint64_t bytes;       // product bytes per event
    std::uint64_t sizeOnDisk;  // now
    OutputFileRotation::Clock::duration age;
    B at;
    bool due;
  };
  // Every row starts from a file 1000 bytes long at opening. Limits count as reached on equality:
  // 3 events for maxEvents 3, 2500ms for maxAge 2.5. In "size below", 1000 + 600 = 1600 stays
  // under 2048; in "size on disk", the bytes written give only 1010, but the 4096 on disk decide.
  // In "no event yet", 1 MiB is far past the 1024-byte limit and only the missing event keeps the
  // file open.
  std::vector<Case> const cases{
      {"below maxEvents", "maxEvents: 3", 2, 10, 0, 0s, B::Event, false},
      {"at maxEvents", "maxEvents: 3", 3, 10, 0, 0s, B::Event, true},
      {"at maxEvents, a run boundary", "maxEvents: 3", 3, 10, 0, 0s, B::Run, true},
      {"no event yet", "maxSize: 1", 0, 0, 1 << 20, 1h, B::Event, false},
      {"SubRun: not at an event", "maxEvents: 1 granularity: SubRun", 5, 10, 0, 0s, B::Event,
       false},
      {"SubRun: at a subrun", "maxEvents: 1 granularity: SubRun", 5, 10, 0, 0s, B::SubRun, true},
      {"SubRun: at a run", "maxEvents: 1 granularity: SubRun", 5, 10, 0, 0s, B::Run, true},
      {"Run: not at a subrun", "maxEvents: 1 granularity: Run", 5, 10, 0, 0s, B::SubRun, false},
      {"Run: at a run", "maxEvents: 1 granularity: Run", 5, 10, 0, 0s, B::Run, true},
      // The file was 1000 bytes when opened; 2 x 600 product bytes not on
      // disk yet (an open commit group) already make it 2200 bytes.
      {"size by bytes written", "maxSize: 2", 2, 600, 1000, 0s, B::Event, true},
      {"size below", "maxSize: 2", 1, 600, 1000, 0s, B::Event, false},
      {"size on disk", "maxSize: 2", 1, 10, 4096, 0s, B::Event, true},
      {"younger than maxAge", "maxAge: 2.5", 1, 10, 0, 2s, B::Event, false},
      {"as old as maxAge", "maxAge: 2.5", 1, 10, 0, 2500ms, B::Event, true},
      {"no limit", "granularity: Event", 100, 1000, 1 << 30, 1h, B::Run, false},
  };
  for (auto const& c : cases) {
    OutputFileRotation r(limitsOf(std::string("fileProperties: { ") + c.table + " }"));
    auto const t0 = OutputFileRotation::Clock::now();
    r.opened(t0, 1000);
    for (unsigned i = 0; i < c.events; ++i) r.wrote(c.bytes);
    // The time is passed in, so an hour's age is tested by adding it to t0, without waiting.
    EXPECT_EQ(r.due(c.at, t0 + c.age, c.sizeOnDisk), c.due) << c.what;
  }
}

TEST(OutputFileRotation, ANewFileStartsFromNothing) {
  OutputFileRotation r(limitsOf("fileProperties: { maxEvents: 2 maxSize: 1 }"));
  auto const t0 = OutputFileRotation::Clock::now();
  r.opened(t0, 0);
  // This event alone passes the size limit of 1024 bytes; the next one reaches maxEvents as well,
  // so both limits are due before the file changes.
  r.wrote(2000);
  r.wrote(10);
  ASSERT_TRUE(r.due(Boundary::Event, t0, 0));
  r.opened(t0 + 1s, 100);
  EXPECT_EQ(r.events(), 0u);
  r.wrote(10);
  // Counted afresh, the second file has 1 event of 2 and 100 + 10 = 110 bytes of 1024. Had
  // opened() kept either count, 3 events or 2020 written bytes would make it due at once.
  EXPECT_FALSE(r.due(Boundary::Event, t0 + 1s, 100));
}

}  // namespace
}  // namespace art
