// The principals of the three transitions: art::EventPrincipal,
// art::RunPrincipal and art::SubRunPrincipal, each a product store
// (art::Principal) with its ID. Sources create them; the framework hands
// them to the modules wrapped as art::Event, art::Run and art::SubRun.
#ifndef art_Framework_Principal_Principals_h
#define art_Framework_Principal_Principals_h

#include "art/Framework/Principal/Principal.h"
#include "art/Persistency/Provenance/EventID.h"

namespace art {

class RunPrincipal : public Principal {
 public:
  explicit RunPrincipal(RunID const& id, std::vector<std::string> processHistory = {})
      : Principal(std::move(processHistory)), id_(id) {}
  RunID const& id() const { return id_; }

 private:
  RunID id_;
};

class SubRunPrincipal : public Principal {
 public:
  explicit SubRunPrincipal(SubRunID const& id, std::vector<std::string> processHistory = {})
      : Principal(std::move(processHistory)), id_(id) {}
  SubRunID const& id() const { return id_; }

 private:
  SubRunID id_;
};

class EventPrincipal : public Principal {
 public:
  explicit EventPrincipal(EventID const& id, std::vector<std::string> processHistory = {})
      : Principal(std::move(processHistory)), id_(id) {}
  EventID const& id() const { return id_; }

 private:
  EventID id_;
};

}  // namespace art

#endif
