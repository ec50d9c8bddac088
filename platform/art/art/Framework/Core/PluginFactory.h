// art::PluginFactory: finds and loads plug-ins by type name. A plug-in of
// type T is the shared library "lib<anything>_T_<kind>.so" (or
// "libT_<kind>.so"), kind being "module", "service" or "source", in the
// directories of the plug-in search path (art/Utilities/PluginPath.h). Exactly
// one such file must exist across all directories; none, or two, is an
// error naming the type and the directories searched.
//
// Built-in plug-ins (compiled into the art library or a library loaded with
// it, such as the EmptyEvent source) are registered by name and found before
// the search path is looked at; a built-in hides any plug-in file of the same
// type. Register them from a static object:
//   static bool const reg = (art::registerBuiltinService("TFileService", &make), true);
//
// Plug-in libraries stay loaded until the process ends.
#ifndef art_Framework_Core_PluginFactory_h
#define art_Framework_Core_PluginFactory_h

#include "art/Framework/Core/ModuleType.h"
#include "art/Persistency/Provenance/ModuleDescription.h"

#include <map>
#include <string>
#include <vector>

namespace fhicl {
class ParameterSet;
}

namespace art {

class InputSource;
class ModuleBase;
class ServiceMakerBase;
struct InputSourceDescription;

using ModuleMakerFn = ModuleBase* (*)(fhicl::ParameterSet const&, ModuleDescription const&);
using SourceMakerFn = InputSource* (*)(fhicl::ParameterSet const&, InputSourceDescription const&);
using ServiceMakerFn = ServiceMakerBase* (*)();

// Register built-in plug-ins. A second registration of a name replaces the first.
void registerBuiltinModule(std::string const& type, ModuleType kind, ModuleMakerFn make);
void registerBuiltinSource(std::string const& type, SourceMakerFn make);
void registerBuiltinService(std::string const& type, ServiceMakerFn make);
// Whether a built-in service of this name is registered.
bool isBuiltinService(std::string const& type);

class PluginFactory {
 public:
  // Searches the plug-in search path as it is now.
  PluginFactory();
  // Searches the given directories.
  explicit PluginFactory(std::vector<std::string> dirs);

  struct ModuleMaker {
    ModuleType kind;
    ModuleMakerFn make;
    std::string library;  // the plug-in file, or "built-in"
  };
  // The maker of a module type (producer, filter, analyzer or output).
  // Throws cet::exception "Configuration" when the type name is malformed or
  // no library (or two) provide it, "PluginLoadError" when the library cannot
  // be loaded, lacks the entry points or reports another kind of plug-in.
  ModuleMaker moduleMaker(std::string const& type);
  SourceMakerFn sourceMaker(std::string const& type);
  ServiceMakerFn serviceMaker(std::string const& type);

  // The full name of the one library providing type with this suffix
  // ("module", "service", "source"); throws as moduleMaker does.
  std::string findLibrary(std::string const& type, std::string const& suffix);
  std::vector<std::string> const& searchPath() const { return dirs_; }

 private:
  // make_worker of the library for type, after checking that moduleType()
  // reports one of the accepted kinds; kind gets the reported one.
  void* load(std::string const& type, std::string const& suffix,
             std::vector<ModuleType> const& accepted, ModuleType& kind, std::string& library);
  std::vector<std::string> const& listing(std::string const& dir);

  std::vector<std::string> dirs_;
  std::map<std::string, std::vector<std::string>> listings_;
};

}  // namespace art

#endif
