/*
 * Hands out product-free events with rising numbers in one fixed run and subrun, and registers its
 * factory under the name EmptyEvent during static initialisation. nextItem only compares the count
 * made_ with the limit; readEvent alone advances that count, so repeated nextItem calls skip
 * nothing.
 */
#include "art/Framework/IO/Sources/EmptyEvent.h"

#include "art/Framework/Core/PluginFactory.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

namespace art {
namespace {

InputSource* makeEmptyEvent(fhicl::ParameterSet const& ps, InputSourceDescription const& d) {
  return new EmptyEvent(ps, d);
}

[[maybe_unused]] bool const registered =
    (registerBuiltinSource("EmptyEvent", &makeEmptyEvent), true);

}  // namespace

EmptyEvent::EmptyEvent(fhicl::ParameterSet const& ps, InputSourceDescription const& d)
    : InputSource(d),
      run_(ps.get<RunNumber_t>("firstRun", 1)),
      subRun_(ps.get<SubRunNumber_t>("firstSubRun", 1)),
      firstEvent_(ps.get<EventNumber_t>("firstEvent", 1)),
      numberEvents_(ps.get<std::int64_t>("numberEvents", -1)) {
  if (run_ == kInvalidNumber || subRun_ == kInvalidNumber || firstEvent_ == kInvalidNumber)
    throw cet::exception("Configuration")
        << "EmptyEvent: firstRun, firstSubRun and firstEvent must be below " << kInvalidNumber;
}

InputSource::ItemType EmptyEvent::nextItem() {
  if (numberEvents_ >= 0 && made_ >= numberEvents_) return IsStop;
  return IsEvent;
}

std::unique_ptr<EventPrincipal> EmptyEvent::readEvent() {
  // Adding in 64 bits keeps a sum beyond 32 bits from wrapping to a small, valid-looking number.
  // With firstEvent 4294967290, made_ 4 gives 4294967294, the last number accepted; made_ 5
  // throws.
  std::uint64_t const number = std::uint64_t{firstEvent_} + static_cast<std::uint64_t>(made_);
  if (number >= kInvalidNumber)
    throw cet::exception("EventNumberOverflow")
        << "EmptyEvent: event number " << number << " (event " << made_ + 1
        << " counted from firstEvent " << firstEvent_ << ") does not fit in 32 bits";
  ++made_;
  return makeEventPrincipal(EventID(run_, subRun_, static_cast<EventNumber_t>(number)));
}

}  // namespace art
