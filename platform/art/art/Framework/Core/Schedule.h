// art::Schedule: the modules of a job on their paths. It makes the modules
// (through the plug-in factory), runs the trigger paths and then the end
// paths on each event, calls the run, subrun and job callbacks of every
// module, and keeps the counts for the summary.
//
// An event passes when it passes at least one trigger path (every event
// passes when there is none). Output modules see the events that pass the
// trigger paths in their "SelectEvents" (default: any trigger path);
// analyzers see every event unless they have "SelectEvents" too. Entries of
// SelectEvents are trigger path names, or "!<name>" for the events that path
// rejected. SelectEvents may also be written as { SelectEvents: [...] }.
#ifndef art_Framework_Core_Schedule_h
#define art_Framework_Core_Schedule_h

#include "art/Framework/Core/ScheduleConfig.h"
#include "art/Framework/Core/Worker.h"

#include <memory>
#include <string>
#include <vector>

namespace art {

class PluginFactory;

class Schedule {
 public:
  // Makes the modules of config. Errors (unknown module types, a module
  // under the wrong table, a failing constructor) propagate as
  // cet::exception naming the module label.
  Schedule(ScheduleConfig const& config, std::string const& processName, PluginFactory& factory);
  Schedule(Schedule const&) = delete;
  Schedule& operator=(Schedule const&) = delete;
  ~Schedule();

  // The products declared by the producers and filters.
  std::vector<ProductDescription> declaredProducts() const;

  // sourceProducts: those the source declared; outputs check all of them.
  void beginJob(std::vector<ProductDescription> const& sourceProducts);
  void endJob();
  void beginRun(RunPrincipal const& rp);
  void endRun(RunPrincipal const& rp);
  void beginSubRun(SubRunPrincipal const& sp);
  void endSubRun(SubRunPrincipal const& sp);

  // Runs the paths on the event; returns whether it passed.
  bool processEvent(EventPrincipal& ep);

  struct PathStats {
    std::string name;
    bool trigger;
    std::size_t run, passed, failed;
  };
  std::vector<PathStats> pathStats() const;
  // The modules, in the order they were made.
  std::vector<Worker const*> workers() const;

 private:
  enum class Mode { Normal, Veto, Ignore };
  struct Entry {
    Worker* worker;
    Mode mode;
    std::size_t index;  // of the worker in workers_
  };
  struct Path {
    std::string name;
    std::vector<Entry> entries;
    std::size_t run = 0, passed = 0;
  };
  struct Selection {
    bool all = true;                                  // no SelectEvents: every event (analyzers)
    bool anyTrigger = false;                          // outputs by default
    std::vector<std::pair<std::size_t, bool>> paths;  // trigger path index, wanted result
  };

  void makeWorker(ModuleConfig const& m, std::string const& processName, PluginFactory& factory);
  Path makePath(PathConfig const& p) const;
  Selection readSelection(ModuleConfig const& m) const;
  bool selected(Selection const& s, std::vector<bool> const& results, bool passedAny) const;
  bool runTriggerPath(Path& p, EventPrincipal& ep);

  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Selection> selections_;  // per worker
  std::vector<Path> triggerPaths_;
  std::vector<Path> endPaths_;
};

}  // namespace art

#endif
