// How the framework makes services without knowing their types:
// art::ServiceMakerBase knows a service's C++ type and builds it from its
// configuration; art::ServiceWrapperBase owns a built service. A service
// plug-in's make_worker returns a ServiceMaker for its class (see
// ServiceMacros.h); built-in services register one with
// registerBuiltinService (art/Framework/Core/PluginFactory.h).
#ifndef art_Framework_Services_Registry_ServiceMaker_h
#define art_Framework_Services_Registry_ServiceMaker_h

#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Utilities/TypeName.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace fhicl {
class ParameterSet;
}

namespace art {

class ServiceWrapperBase {
 public:
  virtual ~ServiceWrapperBase() = default;
  // The service object.
  virtual void* get() = 0;
};

class ServiceMakerBase {
 public:
  virtual ~ServiceMakerBase() = default;
  // The C++ type of the service, as ServiceHandle<T> asks for it.
  virtual std::type_info const& serviceType() const = 0;
  // Builds the service from its configuration table.
  virtual std::unique_ptr<ServiceWrapperBase> make(fhicl::ParameterSet const& ps,
                                                   ActivityRegistry& reg) const = 0;
};

template <class T>
class ServiceWrapper : public ServiceWrapperBase {
 public:
  explicit ServiceWrapper(std::unique_ptr<T> svc) : svc_(std::move(svc)) {}
  void* get() override { return svc_.get(); }

 private:
  std::unique_ptr<T> svc_;
};

// Makes a T from (ParameterSet const&, ActivityRegistry&), or from
// (ParameterSet const&) when T has no constructor of the first kind.
template <class T>
class ServiceMaker : public ServiceMakerBase {
 public:
  std::type_info const& serviceType() const override { return typeid(T); }
  std::unique_ptr<ServiceWrapperBase> make(fhicl::ParameterSet const& ps,
                                           ActivityRegistry& reg) const override {
    if constexpr (std::is_constructible_v<T, fhicl::ParameterSet const&, ActivityRegistry&>)
      return std::make_unique<ServiceWrapper<T>>(std::make_unique<T>(ps, reg));
    else
      return std::make_unique<ServiceWrapper<T>>(std::make_unique<T>(ps));
  }
};

}  // namespace art

#endif
