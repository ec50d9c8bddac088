/*
 * Keeps dictionaries by canonical type name and loads their libraries on demand. find tries
 * dicts_, then asks the capability maps, opens the library they name and looks in dicts_ again,
 * which relies on the library calling add while it is being opened. write and read obtain their
 * dictionary through get, then run its functions after the lock is released.
 */
#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "art/Persistency/Dictionary/CapabilityMaps.h"
#include "art/Utilities/PluginPath.h"

#include "cetlib/exception.h"

#include <dlfcn.h>

namespace art {

DictionaryRegistry::DictionaryRegistry() = default;
DictionaryRegistry::~DictionaryRegistry() = default;

DictionaryRegistry& DictionaryRegistry::instance() {
  static DictionaryRegistry* registry = new DictionaryRegistry;  // lives as long as the libraries
  return *registry;
}

void DictionaryRegistry::add(Dictionary d) {
  // The mutex has to be recursive: a library opened by find can call add on the same thread while
  // find still holds the lock.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string name = canonicalTypeName(d.typeName);
  d.typeName = name;
  // A name already present keeps its first dictionary, so pointers handed out by find are not
  // redirected by a repeated registration.
  dicts_.emplace(std::move(name), std::move(d));
}

CapabilityMaps& DictionaryRegistry::maps() {
  std::vector<std::string> dirs = pluginSearchPath();
  // A changed search path replaces the maps, so the next lookup scans again. Entry pointers
  // obtained from the old maps become invalid.
  if (!maps_ || maps_->directories() != dirs) maps_ = std::make_unique<CapabilityMaps>(dirs);
  return *maps_;
}

// Null means that no map lists the type. A type that is listed but whose library fails to load or
// register it throws instead.
Dictionary const* DictionaryRegistry::find(std::string const& typeName) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string const name = canonicalTypeName(typeName);
  auto it = dicts_.find(name);
  if (it != dicts_.end()) return &it->second;
  CapabilityMaps::Entry const* entry = maps().find(name);
  if (entry == nullptr) return nullptr;
  // The library stays loaded for the rest of the process: its functions are
  // now in the registry.
  if (dlopen(entry->dictLibrary.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    char const* err = dlerror();
    throw cet::exception("DictionaryLoadError")
        << "dictionary library " << entry->dictLibrary << " for type " << name
        << " (named by capability map " << entry->mapLibrary
        << ") cannot be loaded: " << (err ? err : "unknown error");
  }
  // A successful dlopen proves only that the library loaded, not that it registered this type.
  it = dicts_.find(name);
  if (it == dicts_.end())
    throw cet::exception("DictionaryLoadError")
        << "dictionary library " << entry->dictLibrary << " (named for type " << name
        << " by capability map " << entry->mapLibrary << ") registered no dictionary for it";
  return &it->second;
}

Dictionary const& DictionaryRegistry::get(std::string const& typeName) {
  // Held across both find and maps().describe(), each of which uses maps_.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Dictionary const* d = find(typeName);
  if (d == nullptr)
    throw cet::exception("DictionaryNotFound")
        << "no dictionary for type " << canonicalTypeName(typeName) << ": " << maps().describe();
  return *d;
}

std::vector<unsigned char> DictionaryRegistry::write(std::string const& typeName,
                                                     EDProduct const& product) {
  std::vector<unsigned char> bytes;
  ByteWriter out(bytes);
  get(typeName).write(product, out);
  return bytes;
}

std::unique_ptr<EDProduct> DictionaryRegistry::read(std::string const& typeName,
                                                    unsigned char const* data, std::size_t size) {
  Dictionary const& d = get(typeName);
  ByteReader in(data, size, "product of type " + d.typeName);
  std::unique_ptr<EDProduct> p = d.read(in);
  // A dictionary that consumes 10 of 12 bytes fails here, and the product already built is
  // destroyed as the exception leaves.
  in.expectEnd();
  return p;
}

std::vector<std::string> DictionaryRegistry::registeredTypes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> names;
  for (auto const& kv : dicts_) names.push_back(kv.first);
  return names;
}

}  // namespace art
