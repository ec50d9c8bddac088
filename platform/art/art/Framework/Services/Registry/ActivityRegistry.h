// art::ActivityRegistry: the framework's signals, on which services (and
// anyone holding the registry) register callbacks. Callbacks of one signal
// are called in the order they were registered (first in, first out).
//
//   reg.sPreBeginRun.watch(this, &MyService::preBeginRun);
//   reg.watchPreBeginRun(this, &MyService::preBeginRun);      // the same
//   reg.sPreBeginRun.connect(sigc::mem_fun(*this, &MyService::preBeginRun));
//
// When each signal fires:
//   sPostBeginJob     after every module's beginJob
//   sPostEndJob       after every module's endJob
//   sPreBeginRun      at the start of a run, before any module's beginRun
//   sPostBeginRun     after every module's beginRun
//   sPreEndRun        before any module's endRun
//   sPostEndRun       after every module's endRun
//   sPreBeginSubRun   before any module's beginSubRun
//   sPostEndSubRun    after every module's endSubRun
//   sPreProcessEvent  before the first module sees an event
//   sPostProcessEvent after the last module has seen it
// The objects whose member functions are registered must outlive the job
// (services do).
#ifndef art_Framework_Services_Registry_ActivityRegistry_h
#define art_Framework_Services_Registry_ActivityRegistry_h

#include <sigc++/sigc++.h>

#include <utility>

namespace art {

class Event;
class Run;
class SubRun;

// A framework signal: a libsigc++ signal with watch() as a short form of
// connect() for member functions.
template <class... Args>
class GlobalSignal : public sigc::signal<void, Args...> {
 public:
  template <class T>
  void watch(T* obj, void (T::*fn)(Args...)) {
    this->connect(sigc::mem_fun(*obj, fn));
  }
  template <class T>
  void watch(T const* obj, void (T::*fn)(Args...) const) {
    this->connect(sigc::mem_fun(*obj, fn));
  }
  // Any callable taking the signal's arguments.
  template <class F>
  void watch(F f) {
    this->connect(f);
  }
  // Calls every registered callback in order.
  void invoke(Args... args) { this->emit(args...); }
};

class ActivityRegistry {
 public:
  ActivityRegistry() = default;
  ActivityRegistry(ActivityRegistry const&) = delete;
  ActivityRegistry& operator=(ActivityRegistry const&) = delete;

  GlobalSignal<> sPostBeginJob;
  GlobalSignal<> sPostEndJob;
  GlobalSignal<Run const&> sPreBeginRun;
  GlobalSignal<Run const&> sPostBeginRun;
  GlobalSignal<Run const&> sPreEndRun;
  GlobalSignal<Run const&> sPostEndRun;
  GlobalSignal<SubRun const&> sPreBeginSubRun;
  GlobalSignal<SubRun const&> sPostEndSubRun;
  GlobalSignal<Event const&> sPreProcessEvent;
  GlobalSignal<Event const&> sPostProcessEvent;

#define ART_WATCH_FUNCTIONS(NAME, SIGNAL) \
  template <class... A>                   \
  void watch##NAME(A&&... a) {            \
    SIGNAL.watch(std::forward<A>(a)...);  \
  }
  ART_WATCH_FUNCTIONS(PostBeginJob, sPostBeginJob)
  ART_WATCH_FUNCTIONS(PostEndJob, sPostEndJob)
  ART_WATCH_FUNCTIONS(PreBeginRun, sPreBeginRun)
  ART_WATCH_FUNCTIONS(PostBeginRun, sPostBeginRun)
  ART_WATCH_FUNCTIONS(PreEndRun, sPreEndRun)
  ART_WATCH_FUNCTIONS(PostEndRun, sPostEndRun)
  ART_WATCH_FUNCTIONS(PreBeginSubRun, sPreBeginSubRun)
  ART_WATCH_FUNCTIONS(PostEndSubRun, sPostEndSubRun)
  ART_WATCH_FUNCTIONS(PreProcessEvent, sPreProcessEvent)
  ART_WATCH_FUNCTIONS(PostProcessEvent, sPostProcessEvent)
#undef ART_WATCH_FUNCTIONS
};

}  // namespace art

#endif
