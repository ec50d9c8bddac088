#include "Cintex/Cintex.h"

namespace ROOT {
namespace Cintex {
namespace {
bool enabled = false;
}  // namespace

void Cintex::Enable() {
  enabled = true;
}

bool Cintex::IsEnabled() {
  return enabled;
}

void Cintex::SetDebug(int) {}

}  // namespace Cintex
}  // namespace ROOT
