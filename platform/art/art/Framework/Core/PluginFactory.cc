/*
 * Finds the function that makes a plug-in of a given type name. Each maker function looks first in
 * the table of built-ins, which is shared by the whole process, and otherwise calls load(). That
 * picks the single matching file with findLibrary(), opens it, and checks the reported kind before
 * handing back make_worker as an untyped pointer for the caller to cast. Directory listings are
 * cached in each factory, while the built-in table is guarded by a mutex.
 */
#include "art/Framework/Core/PluginFactory.h"

#include "art/Utilities/PluginPath.h"

#include "cetlib/exception.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace art {
namespace {

// One map per kind, so a module, a source and a service may share a type name. The mutex guards
// all three.
struct Builtins {
  std::mutex mutex;
  std::map<std::string, std::pair<ModuleType, ModuleMakerFn>> modules;
  std::map<std::string, SourceMakerFn> sources;
  std::map<std::string, ServiceMakerFn> services;
};

Builtins& builtins() {
  // Never deleted, so the table exists whatever the order in which static objects are built and
  // destroyed.
  static Builtins* b = new Builtins;  // used from static initialisers of other libraries
  return *b;
}

bool validTypeName(std::string const& t) {
  if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0]))) return false;
  // The name becomes part of a file name, so '/' and '.' are refused, and so is a qualified name
  // such as art::Foo. The casts matter because the character functions are undefined for negative
  // values.
  return std::all_of(t.begin(), t.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool endsWith(std::string const& s, std::string const& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string realPath(std::string const& p) {
  char buf[PATH_MAX];
  // A path that cannot be resolved stands for itself.
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

std::string describeDirs(std::vector<std::string> const& dirs) {
  char const* env = std::getenv("TARNDAQ_PLUGIN_PATH");
  std::string const where = describeSearchPath(dirs);
  if (env == nullptr || *env == '\0')
    return "the program's library directory " + where + " (TARNDAQ_PLUGIN_PATH is not set)";
  return "the TARNDAQ_PLUGIN_PATH directories " + where;
}

}  // namespace

void registerBuiltinModule(std::string const& type, ModuleType kind, ModuleMakerFn make) {
  std::lock_guard<std::mutex> lock(builtins().mutex);
  builtins().modules[type] = {kind, make};
}

void registerBuiltinSource(std::string const& type, SourceMakerFn make) {
  std::lock_guard<std::mutex> lock(builtins().mutex);
  builtins().sources[type] = make;
}

void registerBuiltinService(std::string const& type, ServiceMakerFn make) {
  std::lock_guard<std::mutex> lock(builtins().mutex);
  builtins().services[type] = make;
}

bool isBuiltinService(std::string const& type) {
  std::lock_guard<std::mutex> lock(builtins().mutex);
  return builtins().services.count(type) != 0;
}

PluginFactory::PluginFactory() : dirs_(pluginSearchPath()) {}

PluginFactory::PluginFactory(std::vector<std::string> dirs) : dirs_(std::move(dirs)) {}

std::vector<std::string> const& PluginFactory::listing(std::string const& dir) {
  auto it = listings_.find(dir);
  if (it == listings_.end()) {
    std::vector<std::string> files = listDirectory(dir);
    std::sort(files.begin(), files.end());
    // Each directory is read once per factory, so files added later go unnoticed. References to
    // map elements survive later insertions, which keeps the returned listing valid.
    it = listings_.emplace(dir, std::move(files)).first;
  }
  return it->second;
}

std::string PluginFactory::findLibrary(std::string const& type, std::string const& suffix) {
  if (!validTypeName(type))
    throw cet::exception("Configuration")
        << "'" << type << "' is not a valid " << suffix
        << " type name (letters, digits and '_' only, not starting with a digit)";
  std::string const tail = "_" + type + "_" + suffix + ".so";
  std::string const exact = "lib" + type + "_" + suffix + ".so";
  std::vector<std::string> found;  // real paths, to see a file reached twice only once
  std::vector<std::string> shown;
  for (auto const& dir : dirs_) {
    for (auto const& f : listing(dir)) {
      // For module type Foo, "libFoo_module.so" passes as the exact name and
      // "libbar_Foo_module.so" by its tail, but "libMyFoo_module.so" fails both, as the tail needs
      // '_' before the type.
      if (f != exact && !(f.compare(0, 3, "lib") == 0 && endsWith(f, tail))) continue;
      std::string const path = dir + "/" + f;
      std::string const real = realPath(path);
      // A file reached again through a link or a repeated directory does not count as a second
      // provider.
      if (std::find(found.begin(), found.end(), real) != found.end()) continue;
      found.push_back(real);
      shown.push_back(path);
    }
  }
  if (shown.empty())
    throw cet::exception("Configuration")
        << "no plug-in library for " << suffix << " type '" << type << "' (a file named lib*"
        << tail << ") in " << describeDirs(dirs_);
  // Two different files are an error, so the order of the directories never decides which one is
  // loaded.
  if (shown.size() > 1) {
    cet::exception e("Configuration");
    e << suffix << " type '" << type << "' is provided by " << shown.size()
      << " plug-in libraries in " << describeDirs(dirs_) << ":";
    for (auto const& s : shown) e << " " << s;
    throw e;
  }
  return shown.front();
}

void* PluginFactory::load(std::string const& type, std::string const& suffix,
                          std::vector<ModuleType> const& accepted, ModuleType& kind,
                          std::string& library) {
  library = findLibrary(type, suffix);
  // RTLD_NOW makes unresolved functions fail here with a message instead of at their first call.
  // RTLD_LOCAL keeps the entry points, which have the same names in every plug-in, from being used
  // to resolve symbols in libraries loaded later.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    char const* err = dlerror();
    throw cet::exception("PluginLoadError")
        << "plug-in library " << library << " for " << suffix << " type '" << type
        << "' cannot be loaded: " << (err ? err : "unknown error");
  }
  auto typeFn = reinterpret_cast<ModuleType (*)()>(dlsym(handle, "moduleType"));
  void* make = dlsym(handle, "make_worker");
  if (typeFn == nullptr || make == nullptr)
    throw cet::exception("PluginLoadError")
        << "plug-in library " << library << " for " << suffix << " type '" << type
        << "' lacks the entry points make_worker and moduleType (no registration macro?)";
  kind = typeFn();
  // make_worker takes different arguments in different kinds of plug-in, so the kind must be
  // checked before a caller casts the pointer and calls it.
  if (std::find(accepted.begin(), accepted.end(), kind) == accepted.end())
    throw cet::exception("PluginLoadError")
        << "plug-in library " << library << " for " << suffix << " type '" << type << "' holds a "
        << to_string(kind) << ", not a " << suffix;
  return make;
}

PluginFactory::ModuleMaker PluginFactory::moduleMaker(std::string const& type) {
  {
    // The lock ends with this block, before load() runs. Opening a library runs its static
    // initialisers, and one that registers a built-in would block on the same mutex.
    std::lock_guard<std::mutex> lock(builtins().mutex);
    auto it = builtins().modules.find(type);
    if (it != builtins().modules.end()) return {it->second.first, it->second.second, "built-in"};
  }
  ModuleMaker m;
  void* make =
      load(type, "module",
           {ModuleType::PRODUCER, ModuleType::FILTER, ModuleType::ANALYZER, ModuleType::OUTPUT},
           m.kind, m.library);
  m.make = reinterpret_cast<ModuleMakerFn>(make);
  return m;
}

SourceMakerFn PluginFactory::sourceMaker(std::string const& type) {
  {
    std::lock_guard<std::mutex> lock(builtins().mutex);
    auto it = builtins().sources.find(type);
    if (it != builtins().sources.end()) return it->second;
  }
  // Filled by load() but not needed here, since only SOURCE is accepted.
  ModuleType kind;
  std::string library;
  return reinterpret_cast<SourceMakerFn>(load(type, "source", {ModuleType::SOURCE}, kind, library));
}

ServiceMakerFn PluginFactory::serviceMaker(std::string const& type) {
  {
    std::lock_guard<std::mutex> lock(builtins().mutex);
    auto it = builtins().services.find(type);
    if (it != builtins().services.end()) return it->second;
  }
  ModuleType kind;
  std::string library;
  return reinterpret_cast<ServiceMakerFn>(
      load(type, "service", {ModuleType::SERVICE}, kind, library));
}

}  // namespace art
