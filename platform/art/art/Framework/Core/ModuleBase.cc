/*
 * Hands each module its description through a thread-local pointer, which ModuleConstruction sets
 * and the ModuleBase constructor copies.
 */
#include "art/Framework/Core/ModuleBase.h"

#include "cetlib/exception.h"

namespace art {
namespace {

thread_local ModuleDescription const* currentDescription = nullptr;

}  // namespace

ModuleBase::ModuleBase() {
  if (currentDescription == nullptr)
    throw cet::exception("LogicError")
        << "a module was constructed outside the framework (no module description is set up)";
  md_ = *currentDescription;
}

ModuleBase::~ModuleBase() = default;

namespace detail {

ModuleConstruction::ModuleConstruction(ModuleDescription const& md)
    : previous_(currentDescription) {
  currentDescription = &md;
}

ModuleConstruction::~ModuleConstruction() {
  // Restores the outer description instead of null, so constructions can nest on one thread.
  currentDescription = previous_;
}

}  // namespace detail
}  // namespace art
