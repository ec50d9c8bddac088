// Finding and reading configuration files, for the top-level file and for
// #include lines. Absolute names are used as they are. Other names are
// searched in the directories of the environment variable FHICL_FILE_PATH
// (colon-separated, in order); when it is unset or empty, in the including
// file's directory (if any) and then in the current directory.
#ifndef fhiclcpp_FileLookup_h
#define fhiclcpp_FileLookup_h

#include <string>

namespace fhicl::detail {

// The path of the first regular file called `name` on the search path;
// `includerDir` is the directory of the including file, empty for none.
// Throws fhicl::exception (cant_find) naming the file and where it looked.
std::string findConfigFile(std::string const& name, std::string const& includerDir);

// The whole content of the file at `path`. Throws fhicl::exception
// (cant_find) naming the file if it cannot be read.
std::string readConfigFile(std::string const& path);

// The absolute path of `path` with links resolved, or `path` if that fails.
std::string canonicalPath(std::string const& path);

// The directory part of `path` ("." when it has none).
std::string directoryOf(std::string const& path);

}  // namespace fhicl::detail

#endif
