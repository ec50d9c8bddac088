#include "art/Framework/Core/ModuleBase.h"

#include "cetlib/exception.h"

namespace art {
namespace {

// The module being constructed (what ModuleBase() takes) and the module
// running (constructed or called): kept apart so that a module constructed
// by hand inside another module's callback is still refused.
thread_local ModuleDescription const* currentDescription = nullptr;
thread_local ModuleDescription const* runningModule = nullptr;

}  // namespace

ModuleBase::ModuleBase() {
  if (currentDescription == nullptr)
    throw cet::exception("LogicError")
        << "a module was constructed outside the framework (no module description is set up)";
  md_ = *currentDescription;
}

ModuleBase::~ModuleBase() = default;

ModuleDescription const* currentModule() {
  return runningModule;
}

namespace detail {

ModuleCall::ModuleCall(ModuleDescription const& md) : previous_(runningModule) {
  runningModule = &md;
}

ModuleCall::~ModuleCall() {
  runningModule = previous_;
}

ModuleConstruction::ModuleConstruction(ModuleDescription const& md)
    : previous_(currentDescription), call_(md) {
  currentDescription = &md;
}

ModuleConstruction::~ModuleConstruction() {
  // Restores the outer description instead of null, so constructions can nest on one thread.
  currentDescription = previous_;
}

}  // namespace detail
}  // namespace art
