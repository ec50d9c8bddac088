// art::ModuleBase: what every module has: its description (label, plug-in
// type, kind, process name), known already inside the module's constructor,
// and the job callbacks. Modules derive from EDProducer, EDFilter, EDAnalyzer
// or OutputModule, never from this class directly.
#ifndef art_Framework_Core_ModuleBase_h
#define art_Framework_Core_ModuleBase_h

#include "art/Persistency/Provenance/ModuleDescription.h"

#include <string>

namespace art {

class ModuleBase {
 public:
  ModuleBase(ModuleBase const&) = delete;
  ModuleBase& operator=(ModuleBase const&) = delete;
  virtual ~ModuleBase();

  ModuleDescription const& moduleDescription() const { return md_; }
  // The module's label in the job configuration.
  std::string const& moduleLabel() const { return md_.moduleLabel; }
  std::string const& processName() const { return md_.processName; }

  // Called once, after all modules are constructed and before the first run.
  virtual void beginJob() {}
  // Called once, after the last run has ended (not after a failure).
  virtual void endJob() {}

 protected:
  // Takes the description that the framework set up for the module being
  // constructed (see detail::ModuleConstruction); throws cet::exception
  // "LogicError" when a module is constructed outside the framework.
  ModuleBase();

 private:
  ModuleDescription md_;
};

namespace detail {

// While alive, modules constructed on this thread get the description md.
// Used by the registration macros around the module's constructor.
class ModuleConstruction {
 public:
  explicit ModuleConstruction(ModuleDescription const& md);
  ModuleConstruction(ModuleConstruction const&) = delete;
  ModuleConstruction& operator=(ModuleConstruction const&) = delete;
  ~ModuleConstruction();

 private:
  ModuleDescription const* previous_;
};

}  // namespace detail
}  // namespace art

#endif
