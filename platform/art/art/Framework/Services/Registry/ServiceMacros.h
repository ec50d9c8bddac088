// Service registration.
//   DECLARE_ART_SERVICE(klass, scope)  in the service's header; scope is
//                                      LEGACY, SHARED or GLOBAL (documentation
//                                      only: every service here is one object
//                                      per job, used on the event-loop thread).
//   DEFINE_ART_SERVICE(klass)          in the source file built as the plug-in
//                                      "lib<anything>_<class name>_service.so".
// The configuration names the service by its class name (without namespace)
// in the job's "services" table: services: { DBInterface: { ... } }.
// The class needs a constructor taking (fhicl::ParameterSet const&,
// art::ActivityRegistry&), or (fhicl::ParameterSet const&).
//
// DEFINE_ART_SERVICE exports the plug-in's entry points:
//   art::ServiceMakerBase* make_worker()   a maker for the class (caller owns it)
//   art::ModuleType moduleType()           art::ModuleType::SERVICE
#ifndef art_Framework_Services_Registry_ServiceMacros_h
#define art_Framework_Services_Registry_ServiceMacros_h

#include "art/Framework/Core/ModuleType.h"
#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Services/Registry/ServiceMaker.h"

#include "fhiclcpp/ParameterSet.h"

namespace art {

enum class ServiceScope { LEGACY, SHARED, GLOBAL };

}  // namespace art

#define DECLARE_ART_SERVICE(klass, scope)                                 \
  static_assert(::art::ServiceScope::scope == ::art::ServiceScope::scope, \
                "service scope is LEGACY, SHARED or GLOBAL");

#define DEFINE_ART_SERVICE(klass)                   \
  extern "C" art::ServiceMakerBase* make_worker() { \
    return new art::ServiceMaker<klass>();          \
  }                                                 \
  extern "C" art::ModuleType moduleType() {         \
    return art::ModuleType::SERVICE;                \
  }

#endif
