/*
 * Builds the message text of a product; empty fields keep their colons, as in "std::string
 * 'gen::DAQ'".
 */
#include "art/Persistency/Provenance/ProductDescription.h"

#include <ostream>

namespace art {

std::string ProductDescription::displayName() const {
  return typeName + " '" + moduleLabel + ":" + instance + ":" + processName + "'";
}

std::ostream& operator<<(std::ostream& os, ProductDescription const& d) {
  return os << d.displayName();
}

}  // namespace art
