// art::InputSource: base of the job's source of events. The framework asks
// nextItem() what comes next and then reads it:
//   IsRun     readRun()     a new run begins (the open subrun and run end first)
//   IsSubRun  readSubRun()  a new subrun begins (the open subrun ends first)
//   IsEvent   readEvent()   an event
//   IsStop    nothing more; the open subrun and run end
// Announcing runs and subruns is optional: when an event's run or subrun
// differs from the open ones, the framework ends and begins them itself, so a
// source may announce events only. Explicit Run and SubRun items let a source
// give runs and subruns without events.
//
// A source puts products into the events it reads, either present
// (EventPrincipal::put) or lazy (putLazy / putLazyBytes: made only when a
// module or output asks for them). It declares the products it makes in its
// constructor with produces<T>(instance[, label]) (made by this process), and
// those it passes on from earlier processes with declareProduct; output
// modules check these declarations against the persistence dictionaries.
//
// Configuration of every source (read by the framework, not here):
// "maxEvents" (-1: all), "skipEvents" (0). The source's module label is
// "source" unless its table sets "module_label".
#ifndef art_Framework_Core_InputSource_h
#define art_Framework_Core_InputSource_h

#include "art/Framework/Core/ProductDeclarations.h"
#include "art/Framework/Principal/Principals.h"
#include "art/Persistency/Provenance/ModuleDescription.h"
#include "art/Utilities/TypeName.h"

#include <memory>
#include <string>
#include <vector>

namespace art {

class ActivityRegistry;

struct InputSourceDescription {
  ModuleDescription moduleDescription;
  ActivityRegistry* activityRegistry = nullptr;
};

class InputSource {
 public:
  enum ItemType { IsStop, IsRun, IsSubRun, IsEvent };

  explicit InputSource(InputSourceDescription const& d);
  InputSource(InputSource const&) = delete;
  InputSource& operator=(InputSource const&) = delete;
  virtual ~InputSource();

  // Moves to the next item and says what it is.
  virtual ItemType nextItem() = 0;
  // The run announced by IsRun. The default throws (a source that announces
  // runs must override it).
  virtual std::unique_ptr<RunPrincipal> readRun();
  // The subrun announced by IsSubRun; the default throws.
  virtual std::unique_ptr<SubRunPrincipal> readSubRun();
  // The event announced by IsEvent, with its products.
  virtual std::unique_ptr<EventPrincipal> readEvent() = 0;
  // Drops the event announced by IsEvent (for "skipEvents"); the default
  // reads it and throws it away, a file source may do better.
  virtual void skipEvent() { readEvent(); }

  virtual void beginJob() {}
  virtual void endJob() {}

  // The processes that made the products this source passes on, oldest
  // first (for a data file: the processes that wrote it). The framework
  // refuses a job whose process name is among them.
  virtual std::vector<std::string> processHistory() const { return {}; }

  ModuleDescription const& moduleDescription() const { return md_; }
  std::string const& moduleLabel() const { return md_.moduleLabel; }
  std::string const& processName() const { return md_.processName; }
  // Everything declared with produces and declareProduct.
  ProductDeclarations const& productDeclarations() const { return declared_; }

 protected:
  // Declares a product of type T that this source makes, under label (the
  // source's own label when empty) and instance.
  template <class T>
  void produces(std::string const& instance = "", std::string const& label = "") {
    declared_.declare(ProductDescription{typeName<T>(), label.empty() ? moduleLabel() : label,
                                         instance, processName()});
  }
  // Declares a product passed on from an earlier process.
  void declareProduct(ProductDescription const& d) { declared_.declare(d); }

  // Principals carrying the process history (processHistory() and this
  // process), for the read functions to fill.
  std::unique_ptr<EventPrincipal> makeEventPrincipal(EventID const& id) const;
  std::unique_ptr<RunPrincipal> makeRunPrincipal(RunID const& id) const;
  std::unique_ptr<SubRunPrincipal> makeSubRunPrincipal(SubRunID const& id) const;

  // Puts a product declared with produces<T>(instance, label) into ep;
  // throws cet::exception "ProductPutFailure" when it was not declared.
  template <class T>
  void put(EventPrincipal& ep, std::unique_ptr<T> p, std::string const& instance = "",
           std::string const& label = "") const {
    ep.put(declaredProduct(typeName<T>(), instance, label),
           std::make_unique<Wrapper<T>>(std::move(p)));
  }

 private:
  ProductDescription const& declaredProduct(std::string const& typeName,
                                            std::string const& instance,
                                            std::string const& label) const;
  std::vector<std::string> history() const;

  ModuleDescription md_;
  ProductDeclarations declared_;
};

}  // namespace art

#endif
