/*
 * Forwards the framework's calls to one module and wraps whatever it throws with the module's
 * label, type and callback. The constructor casts the module once to each kind it may be, and the
 * callbacks then choose by which of those pointers is set. Run and subrun callbacks build a view
 * from the principal for producers, filters and analyzers, while output modules get the principal
 * itself. For events, runEvent keeps the result, time and counts, and callEvent does the actual
 * dispatch.
 */
#include "art/Framework/Core/Worker.h"

#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/EDFilter.h"
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/OutputModule.h"
#include "art/Utilities/ExceptionContext.h"

#include "cetlib/exception.h"

#include <chrono>
#include <sstream>

namespace art {
namespace {

template <class ID>
std::string forID(ID const& id) {
  std::ostringstream os;
  os << " for " << id;
  return os.str();
}

}  // namespace

// The raw pointers are views into module_, which keeps the ownership; a cast that does not fit
// leaves its pointer null. The casts read module_, not the parameter, which is already moved from
// by then.
Worker::Worker(std::unique_ptr<ModuleBase> module, ModuleDescription md)
    : module_(std::move(module)), md_(std::move(md)) {
  producerModule_ = dynamic_cast<EDProducer*>(module_.get());
  filter_ = dynamic_cast<EDFilter*>(module_.get());
  analyzer_ = dynamic_cast<EDAnalyzer*>(module_.get());
  output_ = dynamic_cast<OutputModule*>(module_.get());
  producer_ = dynamic_cast<ProducerBase*>(module_.get());
  if (!producerModule_ && !filter_ && !analyzer_ && !output_)
    throw cet::exception("LogicError") << "module '" << md_.moduleLabel << "' (" << md_.moduleName
                                       << ") is not a producer, filter, analyzer or output module";
}

Worker::~Worker() = default;

// Called only from catch blocks, while the module's exception is still being handled; where is
// empty for the job callbacks, which have no ID to give.
void Worker::rethrow(char const* callback, std::string const& where) const {
  rethrowWithContext(std::string("while calling ") + callback + " of module '" + md_.moduleLabel +
                     "' (" + md_.moduleName + ")" + where);
}

void Worker::beginJob(std::vector<ProductDescription> const& declared) {
  detail::ModuleCall const call(md_);
  try {
    if (output_)
      output_->doBeginJob(declared);
    else
      module_->beginJob();
  } catch (...) {
    rethrow("beginJob", "");
  }
}

void Worker::endJob() {
  detail::ModuleCall const call(md_);
  try {
    module_->endJob();
  } catch (...) {
    rethrow("endJob", "");
  }
}

void Worker::beginRun(RunPrincipal const& rp) {
  detail::ModuleCall const call(md_);
  try {
    // The view is built inside the try, so an error from making it is also reported with the
    // module and run.
    Run r(rp);
    if (producerModule_) producerModule_->beginRun(r);
    if (filter_) filter_->beginRun(r);
    if (analyzer_) analyzer_->beginRun(r);
    if (output_) output_->beginRun(rp);
  } catch (...) {
    rethrow("beginRun", forID(rp.id()));
  }
}

void Worker::endRun(RunPrincipal const& rp) {
  detail::ModuleCall const call(md_);
  try {
    Run r(rp);
    if (producerModule_) producerModule_->endRun(r);
    if (filter_) filter_->endRun(r);
    if (analyzer_) analyzer_->endRun(r);
    if (output_) output_->endRun(rp);
  } catch (...) {
    rethrow("endRun", forID(rp.id()));
  }
}

void Worker::beginSubRun(SubRunPrincipal const& sp) {
  detail::ModuleCall const call(md_);
  try {
    SubRun s(sp);
    if (producerModule_) producerModule_->beginSubRun(s);
    if (filter_) filter_->beginSubRun(s);
    if (analyzer_) analyzer_->beginSubRun(s);
    if (output_) output_->beginSubRun(sp);
  } catch (...) {
    rethrow("beginSubRun", forID(sp.id()));
  }
}

void Worker::endSubRun(SubRunPrincipal const& sp) {
  detail::ModuleCall const call(md_);
  try {
    SubRun s(sp);
    if (producerModule_) producerModule_->endSubRun(s);
    if (filter_) filter_->endSubRun(s);
    if (analyzer_) analyzer_->endSubRun(s);
    if (output_) output_->endSubRun(sp);
  } catch (...) {
    rethrow("endSubRun", forID(sp.id()));
  }
}

// An output module is handed the principal and returns early: no Event view is made and nothing is
// committed for it.
bool Worker::callEvent(EventPrincipal& ep) {
  if (output_) {
    output_->write(ep);
    return true;
  }
  Event e(ep, md_, producer_ ? &producer_->productDeclarations() : nullptr);
  bool pass = true;
  if (producerModule_) producerModule_->produce(e);
  if (filter_) pass = filter_->filter(e);
  if (analyzer_) analyzer_->analyze(e);
  // Reached only when the callback returned, so a module that throws commits nothing. A filter
  // that returns false still gets here.
  e.commit();
  return pass;
}

bool Worker::runEvent(EventPrincipal& ep) {
  // A second path asking for the same event gets the stored decision, and neither counts nor time
  // change. reset() must come before the next event, or this one's decision would be returned for
  // it.
  if (done_) return decision_;
  char const* callback = producerModule_ ? "produce"
                         : filter_       ? "filter"
                         : analyzer_     ? "analyze"
                                         : "write";
  detail::ModuleCall const call(md_);
  auto const start = std::chrono::steady_clock::now();
  try {
    decision_ = callEvent(ep);
  } catch (...) {
    // A throwing call still counts as a visit with its time but not as passed, so failed()
    // includes it: 10 visits with 6 accepted, 3 rejected and 1 thrown give failed() = 4.
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++visited_;
    rethrow(callback, forID(ep.id()));
  }
  seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done_ = true;
  ++visited_;
  if (decision_) ++passed_;
  return decision_;
}

}  // namespace art
