// art::ModuleType: the kind of a plug-in, as its moduleType() entry point
// reports it; the framework checks it against the kind it was asked to load.
#ifndef art_Framework_Core_ModuleType_h
#define art_Framework_Core_ModuleType_h

#include <string>

namespace art {

enum class ModuleType { PRODUCER, FILTER, ANALYZER, OUTPUT, SOURCE, SERVICE };

// "producer", "filter", "analyzer", "output module", "source", "service".
std::string to_string(ModuleType t);

}  // namespace art

#endif
