/*
 * Builds a job's workers and paths from a ScheduleConfig and drives them through the job, run,
 * subrun and event callbacks. The constructor wraps each configured module in a Worker, then
 * resolves path entries to Worker pointers and SelectEvents names to trigger path indices, so
 * processing an event needs no name lookups. processEvent runs the trigger paths first, collects
 * one result per path, and uses those results to decide which workers on the end paths see the
 * event. workers_ and selections_ are parallel vectors, and an Entry's index is valid for both.
 */
#include "art/Framework/Core/Schedule.h"

#include "art/Framework/Core/PluginFactory.h"
#include "art/Framework/Core/ProducerBase.h"
#include "art/Utilities/ExceptionContext.h"

#include "cetlib/exception.h"

#include <algorithm>

namespace art {
namespace {

ModuleType expectedType(std::string const& table) {
  if (table == "producers") return ModuleType::PRODUCER;
  if (table == "filters") return ModuleType::FILTER;
  if (table == "analyzers") return ModuleType::ANALYZER;
  return ModuleType::OUTPUT;
}

std::string tableKey(std::string const& table) {
  return table == "outputs" ? table : "physics." + table;
}

}  // namespace

Schedule::Schedule(ScheduleConfig const& config, std::string const& processName,
                   PluginFactory& factory) {
  // The order of these loops matters: makePath searches workers_ and readSelection searches
  // triggerPaths_. Both loops over config.modules push one element per module, which keeps
  // selections_[i] matched to workers_[i].
  for (auto const& m : config.modules) makeWorker(m, processName, factory);
  for (auto const& p : config.triggerPaths) triggerPaths_.push_back(makePath(p));
  for (auto const& p : config.endPaths) endPaths_.push_back(makePath(p));
  for (auto const& m : config.modules) selections_.push_back(readSelection(m));
}

Schedule::~Schedule() = default;

void Schedule::makeWorker(ModuleConfig const& m, std::string const& processName,
                          PluginFactory& factory) {
  std::string const where = tableKey(m.table) + "." + m.label;
  PluginFactory::ModuleMaker maker;
  try {
    maker = factory.moduleMaker(m.type);
  } catch (...) {
    rethrowWithContext("while loading module '" + m.label + "' (" + where + ")");
  }
  // Checked before the maker is called, so a module under the wrong table is never constructed.
  if (maker.kind != expectedType(m.table))
    throw cet::exception("Configuration")
        << where << ": module type '" << m.type << "' is a " << to_string(maker.kind) << " (from "
        << maker.library << "), which does not belong in " << tableKey(m.table);
  ModuleDescription md{m.label, m.type, maker.kind, processName};
  std::unique_ptr<ModuleBase> module;
  try {
    module.reset(maker.make(m.pset, md));
  } catch (...) {
    rethrowWithContext("while constructing module '" + m.label + "' (" + m.type + ")");
  }
  workers_.push_back(std::make_unique<Worker>(std::move(module), md));
}

Schedule::Path Schedule::makePath(PathConfig const& p) const {
  Path path;
  path.name = p.name;
  for (auto const& e : p.entries) {
    std::string const label = entryLabel(e);
    // The result is dereferenced unchecked, so every entry must have its module in the
    // configuration. ScheduleConfig::read ensures this by rejecting unknown labels and keeping
    // each module that is on a path in use.
    auto it = std::find_if(workers_.begin(), workers_.end(),
                           [&](auto const& w) { return w->label() == label; });
    Mode const mode = e[0] == '!' ? Mode::Veto : e[0] == '-' ? Mode::Ignore : Mode::Normal;
    path.entries.push_back(Entry{it->get(), mode, static_cast<std::size_t>(it - workers_.begin())});
  }
  return path;
}

Schedule::Selection Schedule::readSelection(ModuleConfig const& m) const {
  Selection s;
  // Outputs start from "any trigger path passed", other modules from "every event". An empty
  // SelectEvents list returns these same defaults, as if the key were absent.
  if (m.table == "outputs") {
    s.all = false;
    s.anyTrigger = true;
  }
  if (!m.pset.has_key("SelectEvents")) return s;
  std::string key = "SelectEvents";
  // In the nested form the outer SelectEvents is itself a table, so the list lies one level
  // deeper.
  auto const tables = m.pset.get_pset_names();
  if (std::find(tables.begin(), tables.end(), key) != tables.end())
    key = "SelectEvents.SelectEvents";
  auto const names = m.pset.get<std::vector<std::string>>(key);
  if (names.empty()) return s;
  s.all = false;
  s.anyTrigger = false;
  for (auto const& n : names) {
    bool const negate = !n.empty() && n[0] == '!';
    std::string const name = negate ? n.substr(1) : n;
    auto it = std::find_if(triggerPaths_.begin(), triggerPaths_.end(),
                           [&](Path const& p) { return p.name == name; });
    if (it == triggerPaths_.end())
      throw cet::exception("Configuration")
          << tableKey(m.table) << "." << m.label << ".SelectEvents names '" << name
          << "', which is not a trigger path of this job";
    // With trigger paths a and b in that order, "!b" is stored as (1, false) and "a" as (0, true).
    s.paths.emplace_back(static_cast<std::size_t>(it - triggerPaths_.begin()), !negate);
  }
  return s;
}

std::vector<ProductDescription> Schedule::declaredProducts() const {
  std::vector<ProductDescription> out;
  for (auto const& w : workers_)
    if (w->producer())
      for (auto const& d : w->producer()->productDeclarations().products()) out.push_back(d);
  return out;
}

void Schedule::beginJob(std::vector<ProductDescription> const& sourceProducts) {
  std::vector<ProductDescription> all = sourceProducts;
  for (auto const& d : declaredProducts()) all.push_back(d);
  for (auto& w : workers_) w->beginJob(all);
}

void Schedule::endJob() {
  for (auto& w : workers_) w->endJob();
}

void Schedule::beginRun(RunPrincipal const& rp) {
  for (auto& w : workers_) w->beginRun(rp);
}

void Schedule::endRun(RunPrincipal const& rp) {
  for (auto& w : workers_) w->endRun(rp);
}

void Schedule::beginSubRun(SubRunPrincipal const& sp) {
  for (auto& w : workers_) w->beginSubRun(sp);
}

void Schedule::endSubRun(SubRunPrincipal const& sp) {
  for (auto& w : workers_) w->endSubRun(sp);
}

bool Schedule::runTriggerPath(Path& p, EventPrincipal& ep) {
  ++p.run;
  for (auto const& e : p.entries) {
    // The worker's own decision is shared by all its paths; the mode changes only this path's view
    // of it. If filter f returns false, "f" ends the path here, while "!f" and "-f" both go on to
    // the next entry.
    bool decision = e.worker->runEvent(ep);
    if (e.mode == Mode::Veto) decision = !decision;
    if (e.mode == Mode::Ignore) decision = true;
    if (!decision) return false;
  }
  ++p.passed;
  return true;
}

bool Schedule::selected(Selection const& s, std::vector<bool> const& results,
                        bool passedAny) const {
  if (s.all) return true;
  if (s.anyTrigger) return passedAny;
  // The entries are alternatives: one match is enough. With wanted pairs (0, true) and (1, false)
  // and results {false, false}, the second pair matches and the event is selected.
  return std::any_of(s.paths.begin(), s.paths.end(),
                     [&](auto const& p) { return results[p.first] == p.second; });
}

bool Schedule::processEvent(EventPrincipal& ep) {
  // Without this, workers would return the decision cached for the previous event instead of
  // running.
  for (auto& w : workers_) w->reset();
  std::vector<bool> results;
  results.reserve(triggerPaths_.size());
  for (auto& p : triggerPaths_) results.push_back(runTriggerPath(p, ep));
  // With no trigger paths every event counts as passed, so outputs with default selection receive
  // it.
  bool const passedAny =
      triggerPaths_.empty() || std::find(results.begin(), results.end(), true) != results.end();
  for (auto& p : endPaths_) {
    ++p.run;
    // A worker that is not selected is skipped without ending the path, so an end path that
    // completes always counts as passed.
    for (auto const& e : p.entries)
      if (selected(selections_[e.index], results, passedAny)) e.worker->runEvent(ep);
    ++p.passed;
  }
  return passedAny;
}

std::vector<Schedule::PathStats> Schedule::pathStats() const {
  std::vector<PathStats> out;
  for (auto const& p : triggerPaths_)
    out.push_back({p.name, true, p.run, p.passed, p.run - p.passed});
  for (auto const& p : endPaths_) out.push_back({p.name, false, p.run, p.passed, p.run - p.passed});
  return out;
}

std::vector<Worker const*> Schedule::workers() const {
  std::vector<Worker const*> out;
  for (auto const& w : workers_) out.push_back(w.get());
  return out;
}

}  // namespace art
