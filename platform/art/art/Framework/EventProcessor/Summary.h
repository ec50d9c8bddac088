// The end-of-job summary: events read, passed, failed and skipped, the
// counts of every path, and per module its visits, decisions and event time.
// Written as a plain text block, for people.
#ifndef art_Framework_EventProcessor_Summary_h
#define art_Framework_EventProcessor_Summary_h

#include "art/Framework/Core/Schedule.h"

#include <cstddef>
#include <iosfwd>

namespace art {

struct EventCounts {
  std::size_t read = 0;     // events processed (skipped ones not included)
  std::size_t passed = 0;   // of those, events that passed the trigger paths
  std::size_t skipped = 0;  // events dropped by skipEvents / --nskip
};

void printSummary(std::ostream& os, EventCounts const& counts, Schedule const& schedule,
                  double seconds);

}  // namespace art

#endif
