// art::ScheduleConfig: the modules and paths of a job, read from its
// configuration and checked before any module is made:
//   physics: {
//     producers: { <label>: { module_type: <type> ... } ... }
//     filters:   { ... }
//     analyzers: { ... }
//     <path>: [ <label>, "!<filter label>", "-<filter label>", ... ]
//     trigger_paths: [ <path> ... ]   // optional: by default every path of
//     end_paths:     [ <path> ... ]   // producers/filters, resp. analyzers/outputs
//   }
//   outputs: { <label>: { module_type: <type> SelectEvents: [<path> ...] ... } }
// A path holds either producers and filters (a trigger path) or analyzers
// and output modules (an end path). "!label" passes the events its filter
// rejects, "-label" ignores the filter's decision. Output modules that are on
// no path run on an implicit end path, unless end_paths is given.
// Only modules on the paths in use are made, in configuration order
// (producers, filters, analyzers, outputs, each in the order of its table).
#ifndef art_Framework_Core_ScheduleConfig_h
#define art_Framework_Core_ScheduleConfig_h

#include "fhiclcpp/ParameterSet.h"

#include <string>
#include <vector>

namespace art {

struct ModuleConfig {
  std::string label;
  std::string table;         // "producers", "filters", "analyzers" or "outputs"
  std::string type;          // module_type
  fhicl::ParameterSet pset;  // with "module_label" set to the label
};

struct PathConfig {
  std::string name;
  std::vector<std::string> entries;  // as written, with any '!' or '-'
};

struct ScheduleConfig {
  std::vector<ModuleConfig> modules;  // only those on paths in use
  std::vector<PathConfig> triggerPaths;
  std::vector<PathConfig> endPaths;
  std::vector<std::string> unused;  // labels configured but on no path in use

  // Reads and checks the job's physics and outputs tables. Throws
  // cet::exception "Configuration" naming the offending key (and
  // fhicl::exception for values of the wrong type).
  static ScheduleConfig read(fhicl::ParameterSet const& job);
};

// The label in a path entry, without its '!' or '-'.
std::string entryLabel(std::string const& entry);

}  // namespace art

#endif
