// art::ModuleDescription: a configured module of the job: its label, its
// plug-in type name, its kind and the name of the process running it.
#ifndef art_Persistency_Provenance_ModuleDescription_h
#define art_Persistency_Provenance_ModuleDescription_h

#include "art/Framework/Core/ModuleType.h"

#include <string>

namespace art {

struct ModuleDescription {
  std::string moduleLabel;
  std::string moduleName;  // plug-in type name, e.g. "TarnCompression"
  ModuleType type = ModuleType::ANALYZER;
  std::string processName;
};

}  // namespace art

#endif
