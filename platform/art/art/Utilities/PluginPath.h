// Where plug-ins and capability maps are looked for: the directories of the
// environment variable TARNDAQ_PLUGIN_PATH (colon-separated, empty entries
// skipped) or, when it is unset or empty, the "lib" directory beside the
// running program's directory (<program dir>/../lib).
#ifndef art_Utilities_PluginPath_h
#define art_Utilities_PluginPath_h

#include <string>
#include <vector>

namespace art {

// The directories, in search order. Read from the environment at each call.
std::vector<std::string> pluginSearchPath();

// The directories joined with ":", for messages.
std::string describeSearchPath(std::vector<std::string> const& dirs);

// The names of the regular files in dir (not sorted); an unreadable or
// missing directory gives none.
std::vector<std::string> listDirectory(std::string const& dir);

}  // namespace art

#endif
