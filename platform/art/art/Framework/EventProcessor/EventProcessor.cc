/*
 * Builds a job from its configuration and drives the source's items through the schedule. The
 * constructor checks the configuration and files, then makes services, source and modules in that
 * order. run() calls eventLoop, which reads one item at a time and passes it to beginRun,
 * beginSubRun or processEvent. At most one run and one subrun are open, held in run_ and subRun_,
 * and the begin and end methods keep them nested even when the source announces an event without
 * its run or subrun. Exceptions are given context and passed on, which ends the job.
 */
#include "art/Framework/EventProcessor/EventProcessor.h"

#include "art/Framework/EventProcessor/JobFiles.h"
#include "art/Framework/EventProcessor/StopRequest.h"
#include "art/Framework/EventProcessor/UnreadKeys.h"

#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Run.h"
#include "art/Framework/Principal/SubRun.h"
#include "art/Utilities/ExceptionContext.h"

#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace art {
namespace {

// A missing key gives "DUMMY", but a key set to an empty string is refused. "reco2" passes;
// "my_reco" fails on the underscore.
std::string readProcessName(fhicl::ParameterSet const& job) {
  std::string const name = job.get<std::string>("process_name", "DUMMY");
  bool const ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    // std::isalnum is undefined for negative values, which a plain char can hold for bytes above
    // 127; hence the cast.
    return std::isalnum(static_cast<unsigned char>(c));
  });
  if (!ok)
    throw cet::exception("Configuration")
        << "process_name '" << name << "' must be a non-empty word of letters and digits";
  return name;
}

// A missing table reads as an empty one, so the defaults given to get() apply without a separate
// check by the caller.
fhicl::ParameterSet subTable(fhicl::ParameterSet const& ps, std::string const& key) {
  return ps.has_key(key) ? ps.get<fhicl::ParameterSet>(key) : fhicl::ParameterSet();
}

// Calls the signal's callbacks, naming the signal in any error.
template <class Signal, class Arg>
void invokeSignal(Signal& s, Arg const& arg, char const* what) {
  try {
    s.invoke(arg);
  } catch (...) {
    rethrowWithContext(std::string("while running the ") + what + " callbacks of the services");
  }
}

}  // namespace

// processName_ is declared before frameworkMd_ in the class, so it is already set when the
// description copies it; keep that order of the members.
EventProcessor::EventProcessor(fhicl::ParameterSet const& job, std::ostream& report)
    : report_(report),
      processName_(readProcessName(job)),
      frameworkMd_{"", "framework", ModuleType::ANALYZER, processName_},
      progress_(subTable(job, "services").get<std::int64_t>("scheduler.progressEvery", -1)) {
  ScheduleConfig const config = ScheduleConfig::read(job);
  // Before any service, source or module can open a file.
  checkJobFiles(JobFiles::read(job, config));
  fhicl::ParameterSet const services = subTable(job, "services");
  wantSummary_ = services.get<bool>("scheduler.wantSummary", true);
  // The services are installed and constructed before the source and the modules, so they are in
  // place while those constructors run.
  services_ = std::make_unique<ServicesManager>(services, reg_, factory_);
  install_ = std::make_unique<ServicesManager::Install>(*services_);
  services_->constructAll();
  bool const strict = services.get<bool>("scheduler.strictConfig", false);
  fhicl::ParameterSet const source = makeSource(job);
  for (auto const& label : config.unused)
    mf::LogInfo("Configuration") << "module '" << label << "' is on no path in use; not run";
  schedule_ = std::make_unique<Schedule>(config, processName_, factory_);
  // Comes last because keys are read by the constructors: checked any earlier, settings that a
  // module had not yet had the chance to read would be reported.
  checkUnreadKeys(source, config, strict);
}

EventProcessor::~EventProcessor() = default;

void EventProcessor::checkUnreadKeys(fhicl::ParameterSet const& source,
                                     ScheduleConfig const& config, bool strict) const {
  std::vector<UnreadKey> unread = findUnreadKeys(source, "source");
  auto add = [&unread](std::vector<UnreadKey> more) {
    unread.insert(unread.end(), more.begin(), more.end());
  };
  for (auto const& [name, pset] : services_->configurations())
    add(findUnreadKeys(pset, "service '" + name + "'"));
  for (auto const& m : config.modules) {
    // Rebuilds the path as the user wrote it: a module "gen" of the producers table becomes
    // "physics.producers.gen", while an output "out" is just "outputs.out".
    std::string const table = m.table == "outputs" ? m.table : "physics." + m.table;
    add(findUnreadKeys(m.pset, "module '" + m.label + "' (" + table + "." + m.label + ")"));
  }
  reportUnreadKeys(unread, strict);
}

// Also sets maxEvents_ and skipEvents_ for the event loop. The table returned is the one handed to
// the source, including the label put into it, so that checkUnreadKeys looks at the same table the
// source read.
fhicl::ParameterSet EventProcessor::makeSource(fhicl::ParameterSet const& job) {
  if (!job.has_key("source"))
    throw cet::exception("Configuration") << "the configuration has no source table";
  auto ps = job.get<fhicl::ParameterSet>("source");
  if (!ps.has_key("module_type"))
    throw cet::exception("Configuration") << "source has no module_type";
  std::string const type = ps.get<std::string>("module_type");
  std::string const label = ps.get<std::string>("module_label", "source");
  ps.put_or_replace("module_label", label);
  maxEvents_ = ps.get<std::int64_t>("maxEvents", -1);
  skipEvents_ = ps.get<std::uint64_t>("skipEvents", 0);
  InputSourceDescription d{ModuleDescription{label, type, ModuleType::SOURCE, processName_}, &reg_};
  SourceMakerFn make;
  // Loading and constructing have separate try blocks, so the message tells a type that cannot be
  // found from a source that refused its settings.
  try {
    make = factory_.sourceMaker(type);
  } catch (...) {
    rethrowWithContext("while loading the source (source.module_type)");
  }
  try {
    source_.reset(make(ps, d));
  } catch (...) {
    rethrowWithContext("while constructing the source (" + type + ")");
  }
  // The history comes from the source, so this check has to wait until the source is constructed.
  auto const history = source_->processHistory();
  if (std::find(history.begin(), history.end(), processName_) != history.end())
    throw cet::exception("Configuration")
        << "process_name '" << processName_
        << "' is already used by a process that made the input; choose another";
  return ps;
}

// The end steps are plain statements rather than cleanup code: an exception from any step leaves
// run() at once and skips the rest, summary included.
void EventProcessor::run() {
  auto const start = std::chrono::steady_clock::now();
  try {
    source_->beginJob();
  } catch (...) {
    rethrowWithContext("while calling beginJob of the source");
  }
  schedule_->beginJob(source_->productDeclarations().products());
  reg_.sPostBeginJob.invoke();
  eventLoop();
  // The loop returns with the last run and subrun still open; this closes them before endJob. It
  // does nothing when no run was begun.
  endRun();
  schedule_->endJob();
  try {
    source_->endJob();
  } catch (...) {
    rethrowWithContext("while calling endJob of the source");
  }
  reg_.sPostEndJob.invoke();
  // An interrupt during the end of the job (a module waiting for its user)
  // counts too: the job was stopped, not finished.
  if (stopRequested()) interrupted_ = true;
  // Measured from the start of run(), so it covers beginJob and endJob as well as the events, but
  // not the construction of the job.
  double const seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (wantSummary_) printSummary(report_, counts_, *schedule_, seconds);
}

void EventProcessor::eventLoop() {
  std::string const where =
      "while reading from the source (" + source_->moduleDescription().moduleName + ")";
  for (;;) {
    // A negative maxEvents_ means no limit, and 0 stops before anything is read from the source.
    // Skipped events are not in counts_.read: with skipEvents 5 and maxEvents 10, the job passes
    // over events 1 to 5 and processes 6 to 15.
    if (maxEvents_ >= 0 && counts_.read >= static_cast<std::uint64_t>(maxEvents_)) return;
    if (stopRequested()) {
      interrupted_ = true;
      mf::LogWarning("Interrupt") << "SIGINT: the job stops after " << counts_.read
                                  << " events and closes its files";
      return;
    }
    InputSource::ItemType item;
    std::unique_ptr<RunPrincipal> rp;
    std::unique_ptr<SubRunPrincipal> sp;
    std::unique_ptr<EventPrincipal> ep;
    try {
      // Only the source is called inside this try. The modules run from the switch below, so their
      // errors are not reported as reading errors.
      item = source_->nextItem();
      if (item == InputSource::IsRun) rp = source_->readRun();
      if (item == InputSource::IsSubRun) sp = source_->readSubRun();
      if (item == InputSource::IsEvent && counts_.skipped < skipEvents_) {
        source_->skipEvent();
        ++counts_.skipped;
        // Goes back to the top of the loop, so an interrupt is noticed while skipping too. Run and
        // subrun items met meanwhile are still begun as usual.
        continue;
      }
      if (item == InputSource::IsEvent) ep = source_->readEvent();
    } catch (...) {
      rethrowWithContext(where);
    }
    switch (item) {
      case InputSource::IsStop:
        return;
      case InputSource::IsRun:
        // beginRun replaces run_ without ending the old run, so the old one has to be closed here.
        // beginSubRun does its own closing.
        endRun();
        beginRun(std::move(rp));
        break;
      case InputSource::IsSubRun:
        beginSubRun(std::move(sp));
        break;
      case InputSource::IsEvent:
        processEvent(std::move(ep));
        break;
    }
  }
}

void EventProcessor::processEvent(std::unique_ptr<EventPrincipal> ep) {
  if (!ep || !ep->id().isValid())
    throw cet::exception("LogicError")
        << "the source (" << source_->moduleDescription().moduleName << ") gave "
        << (ep ? "an event with an invalid ID" : "no event") << " after announcing one";
  // The run and subrun must be open before any callback sees the event.
  openFor(*ep);
  {
    // The braces end this view before the modules run; the callbacks after the event get a fresh
    // one. Both carry the framework's own description and no product declarations.
    Event e(*ep, frameworkMd_, nullptr);
    invokeSignal(reg_.sPreProcessEvent, e, "pre-process-event");
  }
  bool const passed = schedule_->processEvent(*ep);
  // Counted once the schedule has returned, so an event on which a module threw is in neither
  // count.
  ++counts_.read;
  if (passed) ++counts_.passed;
  {
    Event e(*ep, frameworkMd_, nullptr);
    invokeSignal(reg_.sPostProcessEvent, e, "post-process-event");
  }
  progress_.event(ep->id());
}

// Makes principals for a run or subrun the source did not announce. With run 1 subrun 0 open, an
// event of run 1 subrun 1 changes only the subrun; an event of run 2 changes both.
void EventProcessor::openFor(EventPrincipal const& ep) {
  EventID const& id = ep.id();
  if (!run_ || run_->id() != id.runID()) {
    endRun();
    beginRun(std::make_unique<RunPrincipal>(id.runID(), ep.processHistory()));
  }
  // After a change of run subRun_ is null, because endRun closes the subrun too, so a new subrun
  // begins even if its number is the same as before.
  if (!subRun_ || subRun_->id() != id.subRunID()) {
    endSubRun();
    beginSubRun(std::make_unique<SubRunPrincipal>(id.subRunID(), ep.processHistory()));
  }
}

// Precondition: no run is open. Each caller calls endRun first.
void EventProcessor::beginRun(std::unique_ptr<RunPrincipal> rp) {
  if (!rp || !rp->id().isValid())
    throw cet::exception("LogicError")
        << "the source (" << source_->moduleDescription().moduleName << ") gave "
        << (rp ? "a run with an invalid number" : "no run") << " after announcing one";
  run_ = std::move(rp);
  Run const r(*run_);
  invokeSignal(reg_.sPreBeginRun, r, "pre-begin-run");
  schedule_->beginRun(*run_);
  invokeSignal(reg_.sPostBeginRun, r, "post-begin-run");
}

// Does nothing without an open run, so callers need not check. The subrun ends first, while its
// run is still there, and run_ is released only after the last callback has used it.
void EventProcessor::endRun() {
  if (!run_) return;
  endSubRun();
  Run const r(*run_);
  invokeSignal(reg_.sPreEndRun, r, "pre-end-run");
  schedule_->endRun(*run_);
  invokeSignal(reg_.sPostEndRun, r, "post-end-run");
  run_.reset();
}

void EventProcessor::beginSubRun(std::unique_ptr<SubRunPrincipal> sp) {
  if (!sp || !sp->id().isValid())
    throw cet::exception("LogicError")
        << "the source (" << source_->moduleDescription().moduleName << ") gave "
        << (sp ? "a subrun with an invalid number" : "no subrun") << " after announcing one";
  endSubRun();
  // A subrun of another run changes the run as well: with run 1 open, subrun 0 of run 2 ends run 1
  // and begins run 2 first.
  if (!run_ || run_->id() != sp->id().runID()) {
    endRun();
    beginRun(std::make_unique<RunPrincipal>(sp->id().runID(), sp->processHistory()));
  }
  // Stored only after the run is settled: endRun above would end and release a subrun already held
  // in subRun_.
  subRun_ = std::move(sp);
  SubRun const s(*subRun_);
  invokeSignal(reg_.sPreBeginSubRun, s, "pre-begin-subrun");
  schedule_->beginSubRun(*subRun_);
}

// Does nothing when no subrun is open, so endRun and beginSubRun can both call it freely.
void EventProcessor::endSubRun() {
  if (!subRun_) return;
  SubRun const s(*subRun_);
  schedule_->endSubRun(*subRun_);
  invokeSignal(reg_.sPostEndSubRun, s, "post-end-subrun");
  subRun_.reset();
}

}  // namespace art
