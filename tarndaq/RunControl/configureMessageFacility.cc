/*
 * Sets the name and the Info threshold before reading the environment, so that an unset, empty or
 * unknown level leaves Info in force and the warning itself is shown under the program's name.
 */
#include "tarndaq/RunControl/configureMessageFacility.hh"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <cstdlib>

namespace tarn {

void configureMessageFacility(char const* progname) {
  mf::SetApplicationName(progname);
  mf::SetThreshold(mf::Severity::Info);
  char const* level = std::getenv("TARNDAQ_LOG_LEVEL");
  if (level == nullptr || *level == '\0') return;
  try {
    mf::SetThreshold(mf::parseSeverity(level));
  } catch (cet::exception const& e) {
    mf::LogWarning("configureMessageFacility")
        << "TARNDAQ_LOG_LEVEL: " << e.explain_self() << "; showing info and above";
  }
}

}  // namespace tarn
