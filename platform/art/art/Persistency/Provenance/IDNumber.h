// The number types of run, subrun and event IDs, and the value that marks a
// number as invalid (for example the event number of an index entry that
// stands for a whole run).
#ifndef art_Persistency_Provenance_IDNumber_h
#define art_Persistency_Provenance_IDNumber_h

#include <cstdint>
#include <limits>

namespace art {

typedef std::uint32_t RunNumber_t;
typedef std::uint32_t SubRunNumber_t;
typedef std::uint32_t EventNumber_t;

// 4294967295: the number is not set.
constexpr std::uint32_t kInvalidNumber = std::numeric_limits<std::uint32_t>::max();

}  // namespace art

#endif
