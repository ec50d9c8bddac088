// tarn::DBInterface: the art service that gives modules the conditions
// database. It reads the four connection settings ("password", "user",
// "database", "hostname", all required strings) and keeps current_run() at
// the number of the run being processed, updated before any module's
// beginRun. Modules use it through art::ServiceHandle<tarn::DBInterface> and
// call the tarn::db::interface operations on it, on the framework's thread.
#ifndef tarndaq_online_ArtServices_DBInterface_hh
#define tarndaq_online_ArtServices_DBInterface_hh

#include "tarndaq/online/ArtServices/tarndb_interface.hh"

#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Services/Registry/ServiceMacros.h"
#include "fhiclcpp/ParameterSet.h"

#include <string>

namespace art {
class Run;
}

namespace tarn {

class DBInterface : public db::interface {
 public:
  // Reads the settings (a missing key throws the parameter set's error and
  // no service is made; the connection opens at the first operation) and
  // registers pre_begin_run on reg's pre-begin-run signal. reg must outlive
  // the service. The current run starts at -1.
  DBInterface(fhicl::ParameterSet const& ps, art::ActivityRegistry& reg);

  // Makes run's number the current run.
  void pre_begin_run(art::Run const& run);

 private:
  struct settings {
    std::string password, user, database, hostname;
  };
  // The four settings, read in the order password, user, database, hostname.
  static settings read(fhicl::ParameterSet const& ps);
  DBInterface(settings const& s, art::ActivityRegistry& reg);
};

}  // namespace tarn

DECLARE_ART_SERVICE(tarn::DBInterface, LEGACY)

#endif
