/*
 * Turns the job's FHiCL tables into a checked list of modules and paths, before anything is
 * constructed. ScheduleConfig::read first gathers the modules, then classifies each list in
 * physics as a trigger or end path by the tables its entries come from, and then applies
 * trigger_paths and end_paths if present. Finally it splits the modules into those on a path in
 * use and those that are unused. Path entries refer to modules by label alone, so the checks here
 * are what let later lookups by label succeed.
 */
#include "art/Framework/Core/ScheduleConfig.h"

#include "cetlib/exception.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace art {
namespace {

// Tables inside physics only; outputs is a top-level table and is read separately.
char const* const kModuleTables[] = {"producers", "filters", "analyzers"};

bool isModuleTable(std::string const& name) {
  return std::find(std::begin(kModuleTables), std::end(kModuleTables), name) !=
         std::end(kModuleTables);
}

bool validLabel(std::string const& l) {
  // The cast is needed because std::isalnum is undefined for negative char values. Since '!' and
  // '-' are refused in labels, a leading one in a path entry can only be a prefix.
  return !l.empty() && std::all_of(l.begin(), l.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool contains(std::vector<std::string> const& v, std::string const& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Every module configured in the job, in configuration order.
std::vector<ModuleConfig> readModules(fhicl::ParameterSet const& job) {
  std::vector<ModuleConfig> out;
  // Shared by all four tables, so a label must be unique in the whole job and not just in its own
  // table.
  std::set<std::string> seen;
  auto readTable = [&](std::string const& key, std::string const& table) {
    if (!job.has_key(key)) return;
    auto const t = job.get<fhicl::ParameterSet>(key);
    auto const tables = t.get_pset_names();
    for (auto const& label : t.get_names()) {
      std::string const where = key + "." + label;
      if (!contains(tables, label))
        throw cet::exception("Configuration") << where << " is not a table of module settings";
      if (!validLabel(label))
        throw cet::exception("Configuration")
            << where << ": module labels hold only letters, digits and '_'";
      if (!seen.insert(label).second)
        throw cet::exception("Configuration")
            << "module label '" << label << "' is used more than once (again in " << key << ")";
      auto ps = t.get<fhicl::ParameterSet>(label);
      if (!ps.has_key("module_type"))
        throw cet::exception("Configuration") << where << " has no module_type";
      std::string const type = ps.get<std::string>("module_type");
      // Overwrites any module_label the user wrote, so the settings passed to the module agree
      // with its key.
      ps.put_or_replace("module_label", label);
      out.push_back(ModuleConfig{label, table, type, ps});
    }
  };
  // This reading order fixes the order in which the modules are later made and called.
  for (char const* t : kModuleTables) readTable(std::string("physics.") + t, t);
  readTable("outputs", "outputs");
  return out;
}

std::vector<std::string> readNames(fhicl::ParameterSet const& job, std::string const& key) {
  return job.get<std::vector<std::string>>(key);
}

struct AllPaths {
  std::vector<PathConfig> trigger;
  std::vector<PathConfig> end;
};

AllPaths readPaths(fhicl::ParameterSet const& job, std::vector<ModuleConfig> const& modules) {
  std::map<std::string, std::string> tableOf;
  for (auto const& m : modules) tableOf[m.label] = m.table;
  AllPaths out;
  if (!job.has_key("physics")) return out;
  auto const physics = job.get<fhicl::ParameterSet>("physics");
  auto const tables = physics.get_pset_names();
  for (auto const& name : physics.get_names()) {
    // These names have a fixed meaning in physics, so a path cannot use them.
    if (isModuleTable(name) || name == "trigger_paths" || name == "end_paths") continue;
    if (contains(tables, name)) continue;
    std::vector<std::string> entries;
    // The attempt to read a list of strings is itself the test for a path; settings that do not
    // convert are passed over.
    try {
      entries = physics.get<std::vector<std::string>>(name);
    } catch (cet::exception const&) {
      continue;  // not a path: some other setting
    }
    std::string const where = "physics." + name;
    if (entries.empty()) throw cet::exception("Configuration") << "path " << where << " is empty";
    bool trigger = false, end = false;
    for (auto const& e : entries) {
      std::string const label = entryLabel(e);
      auto it = tableOf.find(label);
      if (it == tableOf.end())
        throw cet::exception("Configuration")
            << "path " << where << " names module '" << label
            << "', which is configured in neither physics.producers, physics.filters, "
               "physics.analyzers nor outputs";
      bool const isTrigger = it->second == "producers" || it->second == "filters";
      // The label differs from the entry only when a prefix was stripped: for "!f" the label is
      // "f", and f must then be a filter.
      if (label != e && it->second != "filters")
        throw cet::exception("Configuration")
            << "path " << where << ": '" << e << "': only filters take '!' or '-'";
      (isTrigger ? trigger : end) = true;
    }
    if (trigger && end)
      throw cet::exception("Configuration")
          << "path " << where
          << " mixes producers/filters with analyzers/outputs; put analyzers and outputs on "
             "an end path";
    (trigger ? out.trigger : out.end).push_back(PathConfig{name, entries});
  }
  return out;
}

// The paths named in physics.<key>, in that order, from the candidates.
std::vector<PathConfig> selectPaths(fhicl::ParameterSet const& job, std::string const& key,
                                    std::vector<PathConfig> const& candidates,
                                    std::vector<PathConfig> const& others) {
  std::vector<PathConfig> out;
  for (auto const& name : readNames(job, "physics." + key)) {
    auto match = [&](PathConfig const& p) { return p.name == name; };
    auto it = std::find_if(candidates.begin(), candidates.end(), match);
    if (it == candidates.end()) {
      // The other kind of path is searched only to give a more precise message, for example when
      // an end path is named in trigger_paths.
      bool const wrongKind = std::any_of(others.begin(), others.end(), match);
      throw cet::exception("Configuration")
          << "physics." << key << " names '" << name << "', which "
          << (wrongKind ? "is a path of the other kind" : "is not a path in physics");
    }
    // A repeated name is kept once, at its first place: [a, b, a] gives a, b. Each path thus runs
    // once per event.
    if (std::none_of(out.begin(), out.end(), match)) out.push_back(*it);
  }
  return out;
}

}  // namespace

std::string entryLabel(std::string const& entry) {
  // Strips one character at most: "!-f" gives "-f", which is no valid label and so is rejected as
  // an unknown module.
  return !entry.empty() && (entry[0] == '!' || entry[0] == '-') ? entry.substr(1) : entry;
}

ScheduleConfig ScheduleConfig::read(fhicl::ParameterSet const& job) {
  ScheduleConfig c;
  std::vector<ModuleConfig> all = readModules(job);
  AllPaths paths = readPaths(job, all);
  // Presence of the key is what counts: even an empty end_paths list turns the implicit end path
  // off, and outputs on no listed path then end up in unused.
  bool const explicitEnd = job.has_key("physics.end_paths");
  c.triggerPaths = job.has_key("physics.trigger_paths")
                       ? selectPaths(job, "trigger_paths", paths.trigger, paths.end)
                       : paths.trigger;
  c.endPaths = explicitEnd ? selectPaths(job, "end_paths", paths.end, paths.trigger) : paths.end;

  // Filled from the selected paths only, so a module that appears just on a deselected path is not
  // made.
  std::set<std::string> used;
  for (auto const* list : {&c.triggerPaths, &c.endPaths})
    for (auto const& p : *list)
      for (auto const& e : p.entries) used.insert(entryLabel(e));
  if (!explicitEnd) {
    PathConfig implicit{"implicit_end_path", {}};
    for (auto const& m : all)
      if (m.table == "outputs" && !used.count(m.label)) implicit.entries.push_back(m.label);
    // Must come before the modules are split below, or the outputs of the implicit path would be
    // dropped as unused.
    for (auto const& l : implicit.entries) used.insert(l);
    if (!implicit.entries.empty()) c.endPaths.push_back(implicit);
  }
  for (auto& m : all) {
    if (used.count(m.label))
      c.modules.push_back(std::move(m));
    else
      c.unused.push_back(m.label);
  }
  return c;
}

}  // namespace art
