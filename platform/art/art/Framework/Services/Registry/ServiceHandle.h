// art::ServiceHandle<T>: access to the job's service of type T.
//   art::ServiceHandle<tarn::DBInterface> db;  db->current_run();
// Constructing a handle throws cet::exception "ServiceNotFound" when the job
// configures no such service (or no job is running). Use handles only on the
// framework's thread, during the job.
#ifndef art_Framework_Services_Registry_ServiceHandle_h
#define art_Framework_Services_Registry_ServiceHandle_h

#include "art/Utilities/TypeName.h"

#include <string>
#include <typeinfo>

namespace art {

namespace detail {
// The current job's service of this type; throws "ServiceNotFound".
void* findService(std::type_info const& type, std::string const& typeName);
}  // namespace detail

template <class T>
class ServiceHandle {
 public:
  ServiceHandle() : svc_(static_cast<T*>(detail::findService(typeid(T), typeName<T>()))) {}

  T* operator->() const { return svc_; }
  T& operator*() const { return *svc_; }
  T* get() const { return svc_; }

 private:
  T* svc_;
};

}  // namespace art

#endif
