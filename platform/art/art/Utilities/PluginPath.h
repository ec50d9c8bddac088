// Where plug-ins and capability maps are looked for: the directories of the
// environment variable TARNDAQ_PLUGIN_PATH (colon-separated, empty entries
// skipped), then, for a program of an installation, the installation's
// plug-in directory (<prefix>/lib/tarndaq/plugins beside <prefix>/bin, always
// searched, so that TARNDAQ_PLUGIN_PATH only adds an experiment's own
// plug-ins). A program of a build tree uses the "lib" directory beside its
// own directory (<program dir>/../lib) when TARNDAQ_PLUGIN_PATH is unset or
// empty.
#ifndef art_Utilities_PluginPath_h
#define art_Utilities_PluginPath_h

#include <string>
#include <vector>

namespace art {

// The directories, in search order. Read from the environment at each call.
std::vector<std::string> pluginSearchPath();

// The plug-in directory of the installation the running program belongs
// to, or "" when the program does not run from an installation (no such
// directory beside its own).
std::string installedPluginDirectory();

// The data directory (<prefix>/share/tarndaq: job files, web assets) of the
// installation the running program belongs to, or "" when there is none.
std::string installedDataDirectory();

// The directories joined with ":", for messages.
std::string describeSearchPath(std::vector<std::string> const& dirs);

// The names of the regular files in dir (not sorted); an unreadable or
// missing directory gives none.
std::vector<std::string> listDirectory(std::string const& dir);

}  // namespace art

#endif
