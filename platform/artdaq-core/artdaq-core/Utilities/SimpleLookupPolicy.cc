/*
 * Turns a colon-separated list into directories once, at construction, and later tries them in
 * order for each lookup. Changing the environment variable afterwards therefore has no effect on
 * an existing object. The file system, by contrast, is asked again on every call.
 */
#include "artdaq-core/Utilities/SimpleLookupPolicy.h"

#include "cetlib/exception.h"

#include <sys/stat.h>

#include <cstdlib>

namespace artdaq {
namespace {

bool isRegularFile(std::string const& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> splitPath(std::string const& path) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  // The test is <= so that a start just past a trailing colon is still handled; "a::b:" gives "a"
  // and "b", because empty pieces are dropped and never stand for the current directory.
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

SimpleLookupPolicy::SimpleLookupPolicy(std::string const& paths, ArgType argType) {
  if (argType == PATH_STRING) {
    dirs_ = splitPath(paths);
  } else {
    char const* value = std::getenv(paths.c_str());
    if (value != nullptr) dirs_ = splitPath(value);
  }
}

std::string SimpleLookupPolicy::operator()(std::string const& filename) const {
  // An absolute name that is no regular file falls through to the throw below without trying the
  // directories.
  if (!filename.empty() && filename[0] == '/') {
    if (isRegularFile(filename)) return filename;
  } else {
    for (auto const& dir : dirs_) {
      std::string full = dir + "/" + filename;
      if (isRegularFile(full)) return full;
    }
  }
  cet::exception e("FileNotFound");
  e << "Unable to find file \"" << filename << "\" in the search path \"";
  for (std::size_t i = 0; i < dirs_.size(); ++i) e << (i ? ":" : "") << dirs_[i];
  e << "\"";
  throw e;
}

}  // namespace artdaq
