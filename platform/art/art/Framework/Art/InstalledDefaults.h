// Settings that an installed art finds without environment variables. A
// program of an installation (<prefix>/bin beside <prefix>/share/tarndaq, see
// art/Utilities/PluginPath.h) that starts with
//   FHICL_FILE_PATH unset or empty  gets the job file's directory (when the
//                                   name given to -c has one), the current
//                                   directory and <prefix>/share/tarndaq/jobs;
//   TARNDAQ_JSROOT_DIR unset/empty  gets <prefix>/share/tarndaq/web/jsroot, the
//                                   installed page assets of the live display.
// A program of a build tree changes nothing. Variables that are set are kept.
#ifndef art_Framework_Art_InstalledDefaults_h
#define art_Framework_Art_InstalledDefaults_h

#include <string>

namespace art {

// Sets the defaults above in the process environment, before the job file is
// read; configFile is the name given to -c (may be empty). Throws nothing.
void applyInstalledDefaults(std::string const& configFile);

}  // namespace art

#endif
