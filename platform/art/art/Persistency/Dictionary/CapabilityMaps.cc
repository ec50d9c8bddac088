/*
 * Builds a table from canonical type names to library paths by loading each map library, calling
 * its SEAL_CAPABILITIES function and unloading it. The first find, problems or describe call
 * triggers the scan, and later calls reuse its result, so maps added to the directories afterwards
 * go unnoticed. The class does no locking of its own.
 */
#include "art/Persistency/Dictionary/CapabilityMaps.h"

#include "art/Utilities/PluginPath.h"
#include "art/Utilities/TypeName.h"

#include <dlfcn.h>

#include <algorithm>

namespace art {
namespace {

constexpr char const kMapSuffix[] = "_map.so";
constexpr char const kNamePrefix[] = "LCGReflex/";

bool isMapFile(std::string const& name) {
  std::size_t const n = sizeof(kMapSuffix) - 1;
  // Requires at least one character between prefix and suffix: "lib_map.so" has exactly 10
  // characters and is refused.
  return name.size() > n + 3 && name.compare(0, 3, "lib") == 0 &&
         name.compare(name.size() - n, n, kMapSuffix) == 0;
}

}  // namespace

CapabilityMaps::CapabilityMaps(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {}

void CapabilityMaps::scan() {
  scanned_ = true;
  for (auto const& dir : dirs_) {
    std::vector<std::string> files = listDirectory(dir);
    // Sorting makes the winner among maps listing the same type independent of the order in which
    // the directory is read.
    std::sort(files.begin(), files.end());
    for (auto const& f : files)
      if (isMapFile(f)) readMap(dir, f);
  }
}

void CapabilityMaps::readMap(std::string const& dir, std::string const& file) {
  std::string const path = dir + "/" + file;
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    char const* err = dlerror();
    problems_.push_back(path + ": cannot be loaded: " + (err ? err : "unknown error"));
    return;
  }
  using CapFn = void (*)(char const**&, int&);
  auto fn = reinterpret_cast<CapFn>(dlsym(handle, "SEAL_CAPABILITIES"));
  if (fn == nullptr) {
    problems_.push_back(path + ": has no SEAL_CAPABILITIES function");
    dlclose(handle);
    return;
  }
  char const** names = nullptr;
  int n = 0;
  fn(names, n);
  if (n < 0 || (n > 0 && names == nullptr)) {
    problems_.push_back(path + ": SEAL_CAPABILITIES gave " + std::to_string(n) + " names and " +
                        (names ? "a table" : "no table"));
    // Zero skips the loop but still lets control reach dlclose.
    n = 0;
  }
  // For libFoo_map.so the stem is libFoo, giving libFoo_dict.so in the same directory. Its
  // existence is not checked here.
  std::string const stem = file.substr(0, file.size() - (sizeof(kMapSuffix) - 1));
  std::string const dict = dir + "/" + stem + "_dict.so";
  std::size_t const prefix = sizeof(kNamePrefix) - 1;
  for (int i = 0; i < n; ++i) {
    if (names[i] == nullptr) continue;
    // The name is copied because its characters may live in the library, which is closed after the
    // loop.
    std::string name = names[i];
    if (name.compare(0, prefix, kNamePrefix) == 0) name.erase(0, prefix);
    entries_.emplace(canonicalTypeName(name), Entry{path, dict});  // first map wins
  }
  dlclose(handle);
}

CapabilityMaps::Entry const* CapabilityMaps::find(std::string const& typeName) {
  if (!scanned_) scan();
  auto it = entries_.find(canonicalTypeName(typeName));
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> const& CapabilityMaps::problems() {
  if (!scanned_) scan();
  return problems_;
}

std::string CapabilityMaps::describe() {
  std::string out = "capability maps (lib*_map.so) searched in " + describeSearchPath(dirs_);
  for (auto const& p : problems()) out += "; unreadable map " + p;
  return out;
}

}  // namespace art
