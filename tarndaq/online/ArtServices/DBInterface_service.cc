// The DBInterface service plug-in: settings, and the run number kept current.
#include "tarndaq/online/ArtServices/DBInterface.hh"

#include "art/Framework/Principal/Run.h"

namespace tarn {

// The first key that is missing throws, so with several absent the error is about the earliest in
// this order.
DBInterface::settings DBInterface::read(fhicl::ParameterSet const& ps) {
  settings s;
  s.password = ps.get<std::string>("password");
  s.user = ps.get<std::string>("user");
  s.database = ps.get<std::string>("database");
  s.hostname = ps.get<std::string>("hostname");
  return s;
}

// Delegating makes read finish before the base class is built and the callback registered, so a
// missing key leaves nothing behind in reg.
DBInterface::DBInterface(fhicl::ParameterSet const& ps, art::ActivityRegistry& reg)
    : DBInterface(read(ps), reg) {}

DBInterface::DBInterface(settings const& s, art::ActivityRegistry& reg)
    : db::interface(s.hostname, s.database, s.user, s.password) {
  reg.sPreBeginRun.watch(this, &DBInterface::pre_begin_run);
  set_current_run(-1);
}

void DBInterface::pre_begin_run(art::Run const& run) {
  // Run numbers are unsigned in art; the int here leaves room for -1 as "no run yet".
  set_current_run(static_cast<int>(run.run()));
}

}  // namespace tarn

DEFINE_ART_SERVICE(tarn::DBInterface)
