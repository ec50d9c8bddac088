// art::EventProcessor: runs one job. From the job configuration it makes the
// services, the source and the modules on their paths; run() then calls
// beginJob, reads the source and drives each run, subrun and event through
// the modules, calls endJob and writes the summary.
//
// Job configuration: process_name (default "DUMMY"; letters and digits),
// services (see ServicesManager; services.scheduler holds framework settings:
// progressEvery (events between progress lines; 0 none; default adaptive),
// wantSummary (default true) and strictConfig (default false: settings that
// no module or service read are warned about; true: they stop the job; see
// UnreadKeys.h)), source (module_type, maxEvents,
// skipEvents, and the source's own keys), physics and outputs (see
// ScheduleConfig). Before anything is made, the job's files are checked
// (JobFiles.h): a job that would write over one of its inputs is refused.
//
// An interrupt (StopRequest.h) seen between events ends the job early but
// normally: the open run and subrun end and every end callback runs;
// interrupted() then says so.
//
// Every failure is a cet::exception whose message says where it happened
// (module label and callback, event ID, configuration key); the job stops at
// the first one, without calling the end callbacks.
#ifndef art_Framework_EventProcessor_EventProcessor_h
#define art_Framework_EventProcessor_EventProcessor_h

#include "art/Framework/Core/InputSource.h"
#include "art/Framework/Core/PluginFactory.h"
#include "art/Framework/Core/Schedule.h"
#include "art/Framework/EventProcessor/ProgressReporter.h"
#include "art/Framework/EventProcessor/Summary.h"
#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Services/Registry/ServicesManager.h"

#include "fhiclcpp/ParameterSet.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace art {

class EventProcessor {
 public:
  // Builds the job; the summary goes to report. Throws cet::exception
  // (or fhicl::exception) on any configuration error.
  explicit EventProcessor(fhicl::ParameterSet const& job, std::ostream& report);
  EventProcessor(EventProcessor const&) = delete;
  EventProcessor& operator=(EventProcessor const&) = delete;
  ~EventProcessor();

  // Runs the job to its end. Throws on the first failure.
  void run();

  EventCounts const& counts() const { return counts_; }
  // True when an interrupt came during run() (the job then ended early, or
  // was stopped while a module waited at its end).
  bool interrupted() const { return interrupted_; }

 private:
  // Makes the source; returns its table as given to its constructor.
  fhicl::ParameterSet makeSource(fhicl::ParameterSet const& job);
  // Reports the settings of the source, services and modules that nothing
  // read (UnreadKeys.h).
  void checkUnreadKeys(fhicl::ParameterSet const& source, ScheduleConfig const& config,
                       bool strict) const;
  void eventLoop();
  void processEvent(std::unique_ptr<EventPrincipal> ep);
  // Begins the run and subrun of the event if they are not the open ones.
  void openFor(EventPrincipal const& ep);
  void beginRun(std::unique_ptr<RunPrincipal> rp);
  void endRun();
  void beginSubRun(std::unique_ptr<SubRunPrincipal> sp);
  void endSubRun();

  std::ostream& report_;
  std::string processName_;
  ModuleDescription frameworkMd_;
  std::int64_t maxEvents_ = -1;
  std::uint64_t skipEvents_ = 0;
  bool wantSummary_ = true;

  ActivityRegistry reg_;
  PluginFactory factory_;
  std::unique_ptr<ServicesManager> services_;
  std::unique_ptr<ServicesManager::Install> install_;
  std::unique_ptr<InputSource> source_;
  std::unique_ptr<Schedule> schedule_;
  ProgressReporter progress_;

  std::unique_ptr<RunPrincipal> run_;
  std::unique_ptr<SubRunPrincipal> subRun_;
  EventCounts counts_;
  bool interrupted_ = false;
};

}  // namespace art

#endif
