/*
 * Delegates to ParameterSet::makeFromFile, assigning only after it has returned.
 */
#include "fhiclcpp/make_ParameterSet.h"

namespace fhicl {

void make_ParameterSet(std::string const& filename, ParameterSet& pset) {
  pset = ParameterSet::makeFromFile(filename);
}

}  // namespace fhicl
