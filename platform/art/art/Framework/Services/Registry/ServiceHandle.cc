/*
 * Maps a service type to the object held by the installed ServicesManager, using one exception
 * category but separate messages for the two failures: no manager installed, or a manager with no
 * entry of that type.
 */
#include "art/Framework/Services/Registry/ServiceHandle.h"

#include "art/Framework/Services/Registry/ServicesManager.h"

#include "cetlib/exception.h"

namespace art {
namespace detail {

void* findService(std::type_info const& type, std::string const& typeName) {
  ServicesManager* m = ServicesManager::current();
  if (m == nullptr)
    throw cet::exception("ServiceNotFound")
        << "service " << typeName << " was asked for while no job is running";
  void* svc = m->find(type);
  if (svc == nullptr)
    throw cet::exception("ServiceNotFound")
        << "service " << typeName << " is not configured: add it to the job's services table";
  return svc;
}

}  // namespace detail
}  // namespace art
