// art::SubRunID: run and subrun numbers. Plain value type ordered by run, then
// subrun; a default-constructed ID is invalid.
#ifndef art_Persistency_Provenance_SubRunID_h
#define art_Persistency_Provenance_SubRunID_h

#include "art/Persistency/Provenance/RunID.h"

#include <iosfwd>
#include <tuple>

namespace art {

class SubRunID {
 public:
  constexpr SubRunID() = default;
  constexpr SubRunID(RunNumber_t run, SubRunNumber_t subRun) : run_(run), subRun_(subRun) {}

  constexpr RunNumber_t run() const { return run_.run(); }
  constexpr SubRunNumber_t subRun() const { return subRun_; }
  constexpr RunID const& runID() const { return run_; }
  constexpr bool isValid() const { return run_.isValid() && subRun_ != kInvalidNumber; }

  friend bool operator==(SubRunID const& a, SubRunID const& b) {
    return a.run() == b.run() && a.subRun_ == b.subRun_;
  }
  friend bool operator!=(SubRunID const& a, SubRunID const& b) { return !(a == b); }
  friend bool operator<(SubRunID const& a, SubRunID const& b) {
    return std::make_tuple(a.run(), a.subRun_) < std::make_tuple(b.run(), b.subRun_);
  }

 private:
  RunID run_;
  SubRunNumber_t subRun_ = kInvalidNumber;
};

// "run: R subRun: S".
std::ostream& operator<<(std::ostream& os, SubRunID const& id);

}  // namespace art

#endif
