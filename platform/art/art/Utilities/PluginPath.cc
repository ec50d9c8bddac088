/*
 * Finds directories relative to the running executable and combines them with those of the
 * environment variable. Both installed-directory functions return an empty string when the
 * directory is missing, and pluginSearchPath() relies on that to choose its fallback. Nothing is
 * cached, so each call looks at the file system again.
 */
#include "art/Utilities/PluginPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// The installed layout, relative to the programs' directory (the build sets
// them from its install directories).
#ifndef TARNDAQ_PLUGINS_FROM_BIN
#define TARNDAQ_PLUGINS_FROM_BIN "../lib/tarndaq/plugins"
#endif
#ifndef TARNDAQ_DATA_FROM_BIN
#define TARNDAQ_DATA_FROM_BIN "../share/tarndaq"
#endif

namespace art {
namespace {

std::string programDirectory() {
  std::string buf(4096, '\0');
  ssize_t const n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  // readlink adds no terminator, so its returned length sets the size of the string.
  buf.resize(static_cast<std::size_t>(n));
  std::size_t const slash = buf.rfind('/');
  return slash == std::string::npos ? "." : buf.substr(0, slash);
}

bool isDirectory(std::string const& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string existingDirectory(std::string const& path) {
  return isDirectory(path) ? path : "";
}

}  // namespace

std::string installedPluginDirectory() {
  // The "/" joins the macro at compile time, so the macro must expand to a string literal.
  return existingDirectory(programDirectory() + "/" TARNDAQ_PLUGINS_FROM_BIN);
}

std::string installedDataDirectory() {
  return existingDirectory(programDirectory() + "/" TARNDAQ_DATA_FROM_BIN);
}

std::vector<std::string> pluginSearchPath() {
  char const* env = std::getenv("TARNDAQ_PLUGIN_PATH");
  std::vector<std::string> dirs;
  if (env != nullptr) {
    std::string const path(env);
    std::size_t start = 0;
    // "/a::/b" yields "/a" and "/b": the empty middle entry has end equal to start and is skipped.
    // Moving start past the end of the text finishes the loop.
    while (start <= path.size()) {
      std::size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) dirs.push_back(path.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string const installed = installedPluginDirectory();
  if (!installed.empty())
    dirs.push_back(installed);
  else if (dirs.empty())
    dirs.push_back(programDirectory() + "/../lib");
  return dirs;
}

std::string describeSearchPath(std::vector<std::string> const& dirs) {
  std::string out;
  for (auto const& d : dirs) out += (out.empty() ? "" : ":") + d;
  return out;
}

std::vector<std::string> listDirectory(std::string const& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string const name = e->d_name;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is listed under the link's own
    // name, while "." and "..", subdirectories and dangling links are left out.
    if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  return names;
}

}  // namespace art
