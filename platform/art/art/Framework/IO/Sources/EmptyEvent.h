// art::EmptyEvent: the built-in source that makes events without products,
// numbered from a first run, subrun and event, for jobs whose modules make
// all the data (simulation, tests). Configuration:
//   firstRun (1), firstSubRun (1), firstEvent (1)   unsigned numbers
//   numberEvents (-1)   events to make; negative: no limit (the framework's
//                       "maxEvents" and -n also end the job)
// All events are in the one run and subrun given. Event numbers count up
// from firstEvent; reaching 4294967295 (the invalid number) is an error.
#ifndef art_Framework_IO_Sources_EmptyEvent_h
#define art_Framework_IO_Sources_EmptyEvent_h

#include "art/Framework/Core/InputSource.h"

#include <cstdint>

namespace fhicl {
class ParameterSet;
}

namespace art {

class EmptyEvent : public InputSource {
 public:
  // Throws fhicl::exception on values of the wrong type.
  EmptyEvent(fhicl::ParameterSet const& ps, InputSourceDescription const& d);

  ItemType nextItem() override;
  std::unique_ptr<EventPrincipal> readEvent() override;

 private:
  RunNumber_t run_;
  SubRunNumber_t subRun_;
  EventNumber_t firstEvent_;
  std::int64_t numberEvents_;
  std::int64_t made_ = 0;
};

}  // namespace art

#endif
