// artdaq::SimpleLookupPolicy: finds a file on a colon-separated search path.
// The path is either the value of an environment variable (ENV_VAR: the
// constructor's argument names the variable) or given directly (PATH_STRING).
#ifndef artdaq_core_Utilities_SimpleLookupPolicy_h
#define artdaq_core_Utilities_SimpleLookupPolicy_h

#include <string>
#include <vector>

namespace artdaq {

class SimpleLookupPolicy {
 public:
  enum ArgType { ENV_VAR = 0, PATH_STRING = 1 };

  // ENV_VAR: paths is the name of an environment variable holding the search
  // path, read now (an unset variable gives an empty path). PATH_STRING: paths
  // is the search path itself.
  explicit SimpleLookupPolicy(std::string const& paths, ArgType argType = ENV_VAR);

  // The full name of the first regular file called filename in the search path
  // directories, in order. An absolute filename is returned if it exists.
  // Throws cet::exception "FileNotFound" naming the file and the directories.
  std::string operator()(std::string const& filename) const;

  std::vector<std::string> const& directories() const { return dirs_; }

 private:
  std::vector<std::string> dirs_;
};

}  // namespace artdaq

#endif
