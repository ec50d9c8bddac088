// art::SubRun: a module's view of a subrun at its beginning or end. The
// framework creates it for the duration of the callbacks of one transition.
#ifndef art_Framework_Principal_SubRun_h
#define art_Framework_Principal_SubRun_h

#include "art/Framework/Principal/Principals.h"

namespace art {

class SubRun {
 public:
  // Used by the framework: a view of sp, which must outlive the view.
  explicit SubRun(SubRunPrincipal const& sp) : sp_(sp) {}

  SubRunID const& id() const { return sp_.id(); }
  RunNumber_t run() const { return sp_.id().run(); }
  SubRunNumber_t subRun() const { return sp_.id().subRun(); }
  SubRunPrincipal const& principal() const { return sp_; }

 private:
  SubRunPrincipal const& sp_;
};

}  // namespace art

#endif
