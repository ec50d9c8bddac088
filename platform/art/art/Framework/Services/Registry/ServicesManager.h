// art::ServicesManager: the services of a job, made from the job's
// "services" table. Each member names a service by type (its table is the
// service's configuration): a built-in service or a service plug-in
// ("lib*_<name>_service.so"). The names "message", "scheduler",
// "TimeTracker" and "MemoryTracker" are framework settings, not services, and
// are skipped; any other unknown name is an error. Old-style configurations
// that put services under "services.user" are read the same way.
//
// Services are made in configuration order by constructAll(); a service
// asked for (ServiceHandle) before its turn is made on the spot, so services
// may use each other in their constructors. They are destroyed in reverse
// order of construction.
//
// While a manager is installed as the current one (ServicesManager::Install),
// art::ServiceHandle finds its services.
#ifndef art_Framework_Services_Registry_ServicesManager_h
#define art_Framework_Services_Registry_ServicesManager_h

#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Services/Registry/ServiceMaker.h"

#include "fhiclcpp/ParameterSet.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace art {

class PluginFactory;

class ServicesManager {
 public:
  // Finds the maker of every configured service; throws cet::exception
  // "Configuration" for unknown names and entries that are not tables (and
  // the plug-in factory's errors).
  ServicesManager(fhicl::ParameterSet const& services, ActivityRegistry& reg,
                  PluginFactory& factory);
  ServicesManager(ServicesManager const&) = delete;
  ServicesManager& operator=(ServicesManager const&) = delete;
  ~ServicesManager();

  // Makes every service not made yet, in configuration order. A service's
  // constructor failure propagates with the service name added.
  void constructAll();
  // The service of this type (made now if needed), or null if none is
  // configured. Throws cet::exception "Configuration" on a service that
  // needs itself while being made.
  void* find(std::type_info const& type);
  // The configured service names, in order.
  std::vector<std::string> names() const;
  // The configured services with their tables (as given to their
  // constructors, service_type added), in order. Throws nothing.
  std::vector<std::pair<std::string, fhicl::ParameterSet>> configurations() const;
  ActivityRegistry& activityRegistry() { return reg_; }

  // The manager ServiceHandle uses (null when none is installed).
  static ServicesManager* current();
  // Installs a manager as the current one for its lifetime.
  class Install {
   public:
    explicit Install(ServicesManager& m);
    Install(Install const&) = delete;
    Install& operator=(Install const&) = delete;
    ~Install();

   private:
    ServicesManager* previous_;
  };

 private:
  struct Entry;
  void addEntry(std::string const& name, fhicl::ParameterSet const& ps, PluginFactory& factory);
  void construct(Entry& e);

  ActivityRegistry& reg_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Entry*> constructionOrder_;
};

}  // namespace art

#endif
