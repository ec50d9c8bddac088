// art::RunID: the number of a run. Plain value type; a default-constructed ID
// is invalid.
#ifndef art_Persistency_Provenance_RunID_h
#define art_Persistency_Provenance_RunID_h

#include "art/Persistency/Provenance/IDNumber.h"

#include <iosfwd>

namespace art {

class RunID {
 public:
  constexpr RunID() = default;
  constexpr explicit RunID(RunNumber_t run) : run_(run) {}

  constexpr RunNumber_t run() const { return run_; }
  constexpr bool isValid() const { return run_ != kInvalidNumber; }

  friend constexpr bool operator==(RunID a, RunID b) { return a.run_ == b.run_; }
  friend constexpr bool operator!=(RunID a, RunID b) { return a.run_ != b.run_; }
  friend constexpr bool operator<(RunID a, RunID b) { return a.run_ < b.run_; }

 private:
  RunNumber_t run_ = kInvalidNumber;
};

// "run: R" (or "run: invalid").
std::ostream& operator<<(std::ostream& os, RunID const& id);

}  // namespace art

#endif
