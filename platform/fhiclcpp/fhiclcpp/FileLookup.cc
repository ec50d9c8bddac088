/*
 * Locates a configuration file, reads it whole and works out its real path and its directory. The
 * lexer chains these steps for each include: the found path is read, its canonical form serves to
 * detect cycles, and its directory becomes the starting point for nested includes. Failures to
 * find or read throw cant_find, whereas a path that cannot be resolved is handed back unchanged.
 */
#include "fhiclcpp/FileLookup.h"

#include "fhiclcpp/exception.h"

#include <sys/stat.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace fhicl::detail {

namespace {

bool isRegularFile(std::string const& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> searchPath(std::string const& includerDir, bool& fromVariable) {
  std::vector<std::string> dirs;
  char const* env = std::getenv("FHICL_FILE_PATH");
  // A variable set to the empty string counts as unset. One holding only colons counts as set but
  // yields no directories, so relative names are then not found.
  fromVariable = env && *env;
  if (fromVariable) {
    std::string const value(env);
    std::size_t start = 0;
    while (start <= value.size()) {
      // npos is the largest size_t, so min turns "no more colons" into the end of the string.
      std::size_t const colon = std::min(value.find(':', start), value.size());
      if (colon > start) dirs.push_back(value.substr(start, colon - start));
      start = colon + 1;
    }
  } else {
    if (!includerDir.empty()) dirs.push_back(includerDir);
    dirs.push_back(".");
  }
  return dirs;
}

}  // namespace

std::string findConfigFile(std::string const& name, std::string const& includerDir) {
  if (name.empty()) throw fhicl::exception(cant_find) << "empty configuration file name";
  if (name[0] == '/') {
    if (isRegularFile(name)) return name;
    throw fhicl::exception(cant_find) << "can't find configuration file \"" << name << "\"";
  }
  bool fromVariable = false;
  std::vector<std::string> const dirs = searchPath(includerDir, fromVariable);
  for (auto const& dir : dirs) {
    // Calling back() needs a non-empty dir, which searchPath ensures by skipping empty pieces and
    // an empty includerDir.
    std::string const candidate = dir + (dir.back() == '/' ? "" : "/") + name;
    if (isRegularFile(candidate)) return candidate;
  }
  fhicl::exception e(cant_find);
  e << "can't find configuration file \"" << name << "\" in "
    << (fromVariable ? "FHICL_FILE_PATH" : "(FHICL_FILE_PATH unset)") << " directories:";
  for (auto const& dir : dirs) e << ' ' << dir;
  throw e;
}

std::string readConfigFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  // Only the state of the input stream is tested: copying an empty file sets the fail bit on
  // content, not on in, so an empty file gives an empty string.
  if (!in || in.bad())
    throw fhicl::exception(cant_find) << "can't read configuration file \"" << path << "\"";
  return content.str();
}

std::string canonicalPath(std::string const& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free after copying
  // it.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string directoryOf(std::string const& path) {
  std::size_t const slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace fhicl::detail
