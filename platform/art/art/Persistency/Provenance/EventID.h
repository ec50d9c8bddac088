// art::EventID: run, subrun and event numbers of one event. Plain value type
// ordered by run, subrun, event; any number may be kInvalidNumber (an index
// entry for a whole run or subrun carries such numbers).
#ifndef art_Persistency_Provenance_EventID_h
#define art_Persistency_Provenance_EventID_h

#include "art/Persistency/Provenance/SubRunID.h"

#include <iosfwd>
#include <tuple>

namespace art {

class EventID {
 public:
  constexpr EventID() = default;
  constexpr EventID(RunNumber_t run, SubRunNumber_t subRun, EventNumber_t event)
      : subRun_(run, subRun), event_(event) {}
  constexpr EventID(SubRunID const& sr, EventNumber_t event) : subRun_(sr), event_(event) {}

  constexpr RunNumber_t run() const { return subRun_.run(); }
  constexpr SubRunNumber_t subRun() const { return subRun_.subRun(); }
  constexpr EventNumber_t event() const { return event_; }
  constexpr RunID const& runID() const { return subRun_.runID(); }
  constexpr SubRunID const& subRunID() const { return subRun_; }
  // True when run, subrun and event numbers are all valid.
  constexpr bool isValid() const { return subRun_.isValid() && event_ != kInvalidNumber; }

  friend bool operator==(EventID const& a, EventID const& b) {
    return a.subRun_ == b.subRun_ && a.event_ == b.event_;
  }
  friend bool operator!=(EventID const& a, EventID const& b) { return !(a == b); }
  friend bool operator<(EventID const& a, EventID const& b) {
    return std::make_tuple(a.run(), a.subRun(), a.event_) <
           std::make_tuple(b.run(), b.subRun(), b.event_);
  }
  friend bool operator>(EventID const& a, EventID const& b) { return b < a; }
  friend bool operator<=(EventID const& a, EventID const& b) { return !(b < a); }
  friend bool operator>=(EventID const& a, EventID const& b) { return !(a < b); }

 private:
  SubRunID subRun_;
  EventNumber_t event_ = kInvalidNumber;
};

// "run: R subRun: S event: E".
std::ostream& operator<<(std::ostream& os, EventID const& id);

}  // namespace art

#endif
