#include "art/Framework/Art/InstalledDefaults.h"

#include "art/Utilities/PluginPath.h"

#include <cstdlib>

namespace art {
namespace {

bool unsetOrEmpty(char const* name) {
  char const* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

// The job files' search path: the job file's own directory first (where an
// uninstalled art looks for its includes too), then the current directory and
// the installed job files.
std::string jobFilePath(std::string const& configFile, std::string const& data) {
  std::string path;
  std::size_t const slash = configFile.rfind('/');
  if (slash != std::string::npos) path = (slash == 0 ? "/" : configFile.substr(0, slash)) + ":";
  return path + ".:" + data + "/jobs";
}

}  // namespace

void applyInstalledDefaults(std::string const& configFile) {
  std::string const data = installedDataDirectory();
  if (data.empty()) return;
  if (unsetOrEmpty("FHICL_FILE_PATH"))
    setenv("FHICL_FILE_PATH", jobFilePath(configFile, data).c_str(), 1);
  if (unsetOrEmpty("TARNDAQ_JSROOT_DIR"))
    setenv("TARNDAQ_JSROOT_DIR", (data + "/web/jsroot").c_str(), 1);
}

}  // namespace art
