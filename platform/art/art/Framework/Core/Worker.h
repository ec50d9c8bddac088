// art::Worker: the framework's handle on one module of the job. It calls the
// module's callbacks with the right view (Event, Run, SubRun), runs a module
// at most once per event however many paths it is on, keeps the module's
// counts and event time for the summary, and adds to every error leaving the
// module which module, callback and event it came from. While a callback
// runs, the module is the thread's current module (art::currentModule()).
#ifndef art_Framework_Core_Worker_h
#define art_Framework_Core_Worker_h

#include "art/Framework/Core/ModuleBase.h"
#include "art/Framework/Principal/Principals.h"

#include <memory>
#include <string>
#include <vector>

namespace art {

class EDAnalyzer;
class EDFilter;
class EDProducer;
class OutputModule;
class ProducerBase;

class Worker {
 public:
  // Takes the module over; md is its description.
  Worker(std::unique_ptr<ModuleBase> module, ModuleDescription md);
  Worker(Worker const&) = delete;
  Worker& operator=(Worker const&) = delete;
  ~Worker();

  ModuleDescription const& description() const { return md_; }
  std::string const& label() const { return md_.moduleLabel; }
  ModuleType type() const { return md_.type; }
  // The products the module declared (producers and filters), else null.
  ProducerBase const* producer() const { return producer_; }

  // Output modules get the products declared in the job (see OutputModule).
  void beginJob(std::vector<ProductDescription> const& declared);
  void endJob();
  void beginRun(RunPrincipal const& rp);
  void endRun(RunPrincipal const& rp);
  void beginSubRun(SubRunPrincipal const& sp);
  void endSubRun(SubRunPrincipal const& sp);

  // Forgets the previous event's result.
  void reset() { done_ = false; }
  // Runs the module on the event unless it already ran on it; returns its
  // decision (a filter's result, true for other modules).
  bool runEvent(EventPrincipal& ep);

  std::size_t visited() const { return visited_; }
  std::size_t passed() const { return passed_; }
  std::size_t failed() const { return visited_ - passed_; }
  // Seconds spent in the module's event callback.
  double seconds() const { return seconds_; }

 private:
  bool callEvent(EventPrincipal& ep);
  [[noreturn]] void rethrow(char const* callback, std::string const& where) const;

  std::unique_ptr<ModuleBase> module_;
  ModuleDescription md_;
  EDProducer* producerModule_ = nullptr;
  EDFilter* filter_ = nullptr;
  EDAnalyzer* analyzer_ = nullptr;
  OutputModule* output_ = nullptr;
  ProducerBase* producer_ = nullptr;

  bool done_ = false;
  bool decision_ = true;
  std::size_t visited_ = 0;
  std::size_t passed_ = 0;
  double seconds_ = 0;
};

}  // namespace art

#endif
