/*
 * Prints the IDs by nesting, the event printer calling the subrun printer and that one the run
 * printer, so a subrun's index entry reads "run: 1 subRun: 0 event: invalid".
 */
#include "art/Persistency/Provenance/EventID.h"

#include <ostream>

namespace art {
namespace {

void putNumber(std::ostream& os, std::uint32_t n) {
  if (n == kInvalidNumber)
    os << "invalid";
  else
    os << n;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, RunID const& id) {
  os << "run: ";
  putNumber(os, id.run());
  return os;
}

std::ostream& operator<<(std::ostream& os, SubRunID const& id) {
  os << id.runID() << " subRun: ";
  putNumber(os, id.subRun());
  return os;
}

std::ostream& operator<<(std::ostream& os, EventID const& id) {
  os << id.subRunID() << " event: ";
  putNumber(os, id.event());
  return os;
}

}  // namespace art
