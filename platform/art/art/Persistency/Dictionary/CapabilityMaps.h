// art::CapabilityMaps: the capability maps ("lib<X>_map.so") found in a list
// of directories, and which dictionary library ("lib<X>_dict.so" in the same
// directory) each type name they list belongs to. The maps are read once, at
// the first lookup; a map that cannot be loaded or lacks SEAL_CAPABILITIES is
// skipped and reported in problems().
#ifndef art_Persistency_Dictionary_CapabilityMaps_h
#define art_Persistency_Dictionary_CapabilityMaps_h

#include <map>
#include <string>
#include <vector>

namespace art {

class CapabilityMaps {
 public:
  explicit CapabilityMaps(std::vector<std::string> dirs);

  struct Entry {
    std::string mapLibrary;   // full path of the map
    std::string dictLibrary;  // full path of the dictionary library it names
  };
  // Where the dictionary of a type is; null when no map lists it. When two
  // maps list a type, the first in directory order (then file name order) wins.
  Entry const* find(std::string const& typeName);

  std::vector<std::string> const& directories() const { return dirs_; }
  // Maps that could not be read, with the reason.
  std::vector<std::string> const& problems();
  // "capability maps searched in <dirs>" plus any problems, for messages.
  std::string describe();

 private:
  void scan();
  void readMap(std::string const& dir, std::string const& file);

  std::vector<std::string> dirs_;
  bool scanned_ = false;
  std::map<std::string, Entry> entries_;
  std::vector<std::string> problems_;
};

}  // namespace art

#endif
