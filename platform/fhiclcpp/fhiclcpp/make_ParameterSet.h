// fhicl::make_ParameterSet: reads a configuration file into a parameter set,
// for callers written in the free-function style. Same as
// fhicl::ParameterSet::makeFromFile.
#ifndef fhiclcpp_make_ParameterSet_h
#define fhiclcpp_make_ParameterSet_h

#include "fhiclcpp/ParameterSet.h"

#include <string>

namespace fhicl {

// Replaces `pset` with the set defined by the file `filename`, found on
// FHICL_FILE_PATH (current directory when unset; absolute names as they are).
// Throws fhicl::exception; `pset` is unchanged on failure.
void make_ParameterSet(std::string const& filename, ParameterSet& pset);

}  // namespace fhicl

#endif
