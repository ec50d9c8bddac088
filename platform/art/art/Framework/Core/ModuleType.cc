/*
 * Gives the readable name of a plug-in kind, which PluginFactory puts into its load errors.
 */
#include "art/Framework/Core/ModuleType.h"

namespace art {

std::string to_string(ModuleType t) {
  switch (t) {
    case ModuleType::PRODUCER:
      return "producer";
    case ModuleType::FILTER:
      return "filter";
    case ModuleType::ANALYZER:
      return "analyzer";
    case ModuleType::OUTPUT:
      return "output module";
    case ModuleType::SOURCE:
      return "source";
    case ModuleType::SERVICE:
      return "service";
  }
  // Reached only for a value outside the enumeration.
  return "unknown plug-in kind";
}

}  // namespace art
