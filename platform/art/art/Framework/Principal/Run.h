// art::Run: a module's view of a run at its beginning or end. The framework
// creates it for the duration of the callbacks of one transition.
#ifndef art_Framework_Principal_Run_h
#define art_Framework_Principal_Run_h

#include "art/Framework/Principal/Principals.h"

namespace art {

class Run {
 public:
  // Used by the framework: a view of rp, which must outlive the view.
  explicit Run(RunPrincipal const& rp) : rp_(rp) {}

  RunID const& id() const { return rp_.id(); }
  RunNumber_t run() const { return rp_.id().run(); }
  RunPrincipal const& principal() const { return rp_; }

 private:
  RunPrincipal const& rp_;
};

}  // namespace art

#endif
