// art::ProgressReporter: the progress lines of the event loop, written to
// the message logger (category "Progress", level info):
//   "Processed run: 1 subRun: 1 event: 2000; 2000 events in 4.1 s (487.8 events/s)"
// Either every N events, or (adaptive) at "round" event counts chosen from
// the rate so far so that a line comes about every few seconds: the first
// event, then every 1, 2, 5, 10, 20, 50, ... events as the rate allows.
#ifndef art_Framework_EventProcessor_ProgressReporter_h
#define art_Framework_EventProcessor_ProgressReporter_h

#include "art/Persistency/Provenance/EventID.h"

#include <chrono>
#include <cstdint>

namespace art {

class ProgressReporter {
 public:
  // every > 0: a line every that many events; 0: no lines; < 0: adaptive,
  // aiming at one line per `seconds` seconds.
  explicit ProgressReporter(std::int64_t every, double seconds = 5.0);

  // Counts one processed event and reports it when due.
  void event(EventID const& id);

 private:
  using Clock = std::chrono::steady_clock;
  void report(EventID const& id, Clock::time_point now);

  std::int64_t every_;
  double seconds_;
  std::uint64_t count_ = 0;
  std::uint64_t interval_ = 1;
  std::uint64_t next_ = 1;
  std::uint64_t lastCount_ = 0;
  Clock::time_point start_;
  Clock::time_point last_;
};

// The largest of 1, 2, 5, 10, 20, 50, ... not above x (1 for x below 2).
std::uint64_t roundInterval(double x);

}  // namespace art

#endif
