/*
 * Supplies the parts of a source that do not depend on where its events come from. The three make
 * functions stamp each principal with the list built by history(), and put() in the header takes
 * its description from declaredProduct(), so a product has to be declared before it can be put.
 */
#include "art/Framework/Core/InputSource.h"

#include "cetlib/exception.h"

namespace art {

InputSource::InputSource(InputSourceDescription const& d) : md_(d.moduleDescription) {}

InputSource::~InputSource() = default;

std::unique_ptr<RunPrincipal> InputSource::readRun() {
  throw cet::exception("LogicError")
      << "source '" << md_.moduleName << "' announced a run but does not provide readRun";
}

std::unique_ptr<SubRunPrincipal> InputSource::readSubRun() {
  throw cet::exception("LogicError")
      << "source '" << md_.moduleName << "' announced a subrun but does not provide readSubRun";
}

std::vector<std::string> InputSource::history() const {
  std::vector<std::string> h = processHistory();
  // This process goes last because the list runs from oldest to newest: earlier processes A and B
  // in a job C give A, B, C.
  h.push_back(processName());
  return h;
}

std::unique_ptr<EventPrincipal> InputSource::makeEventPrincipal(EventID const& id) const {
  return std::make_unique<EventPrincipal>(id, history());
}

std::unique_ptr<RunPrincipal> InputSource::makeRunPrincipal(RunID const& id) const {
  return std::make_unique<RunPrincipal>(id, history());
}

std::unique_ptr<SubRunPrincipal> InputSource::makeSubRunPrincipal(SubRunID const& id) const {
  return std::make_unique<SubRunPrincipal>(id, history());
}

ProductDescription const& InputSource::declaredProduct(std::string const& typeName,
                                                       std::string const& instance,
                                                       std::string const& label) const {
  // An empty label becomes the source's own, the same default that produces() applies.
  std::string const& l = label.empty() ? moduleLabel() : label;
  for (auto const& d : declared_.products())
    if (d.typeName == typeName && d.instance == instance && d.moduleLabel == l &&
        d.processName == processName())
      return d;
  throw cet::exception("ProductPutFailure")
      << "source '" << md_.moduleName << "' puts a product of type '" << typeName
      << "' with label '" << l << "' and instance name '" << instance
      << "' that it did not declare with produces";
}

}  // namespace art
