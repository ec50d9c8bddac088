// art::ModuleBase: what every module has: its description (label, plug-in
// type, kind, process name), known already inside the module's constructor,
// and the job callbacks. Modules derive from EDProducer, EDFilter, EDAnalyzer
// or OutputModule, never from this class directly.
//
// The framework also keeps, per thread, which module is running: the one
// being constructed and, around each of its callbacks (beginJob, beginRun,
// beginSubRun, produce/filter/analyze/write, endSubRun, endRun, endJob), the
// one called. Services ask currentModule() to know who is asking (e.g.
// TFileService puts what a module makes in that module's directory).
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

// The description of the module whose constructor or callback is running on
// this thread, or null outside any module (in the framework itself, or in a
// service called from it). Never throws.
ModuleDescription const* currentModule();

namespace detail {

// While alive, md is this thread's current module (currentModule()); the
// previous one is current again afterwards. Used by the worker around every
// callback of the module. md must outlive the scope.
class ModuleCall {
 public:
  explicit ModuleCall(ModuleDescription const& md);
  ModuleCall(ModuleCall const&) = delete;
  ModuleCall& operator=(ModuleCall const&) = delete;
  ~ModuleCall();

 private:
  ModuleDescription const* previous_;
};

// While alive, modules constructed on this thread get the description md,
// and md is the current module. Used by the registration macros around the
// module's constructor.
class ModuleConstruction {
 public:
  explicit ModuleConstruction(ModuleDescription const& md);
  ModuleConstruction(ModuleConstruction const&) = delete;
  ModuleConstruction& operator=(ModuleConstruction const&) = delete;
  ~ModuleConstruction();

 private:
  ModuleDescription const* previous_;
  ModuleCall call_;
};

}  // namespace detail
}  // namespace art

#endif
