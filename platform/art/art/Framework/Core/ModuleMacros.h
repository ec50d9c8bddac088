// DEFINE_ART_MODULE(klass): registers a module class as a plug-in. Put it in
// the module's source file, which is built as a shared library named
// "lib<anything>_<class name>_module.so"; the configuration loads it with
// "module_type: <class name>" (the class name without namespace).
//
// It exports the plug-in's two entry points:
//   art::ModuleBase* make_worker(fhicl::ParameterSet const&, art::ModuleDescription const&)
//     constructs the module from its configuration (the caller owns it);
//   art::ModuleType moduleType()
//     the module's kind (producer, filter, analyzer or output module).
// The class needs a constructor taking fhicl::ParameterSet const& (or a
// default constructor).
#ifndef art_Framework_Core_ModuleMacros_h
#define art_Framework_Core_ModuleMacros_h

#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/EDFilter.h"
#include "art/Framework/Core/EDProducer.h"
#include "art/Framework/Core/ModuleType.h"
#include "art/Framework/Core/OutputModule.h"

#include "fhiclcpp/ParameterSet.h"

#include <type_traits>

namespace art {
namespace detail {

template <class T>
constexpr ModuleType moduleTypeOf() {
  static_assert(std::is_base_of_v<EDProducer, T> || std::is_base_of_v<EDFilter, T> ||
                    std::is_base_of_v<EDAnalyzer, T> || std::is_base_of_v<OutputModule, T>,
                "a module derives from art::EDProducer, EDFilter, EDAnalyzer or OutputModule");
  if constexpr (std::is_base_of_v<EDProducer, T>) return ModuleType::PRODUCER;
  if constexpr (std::is_base_of_v<EDFilter, T>) return ModuleType::FILTER;
  if constexpr (std::is_base_of_v<EDAnalyzer, T>) return ModuleType::ANALYZER;
  return ModuleType::OUTPUT;
}

template <class T>
ModuleBase* makeModule(fhicl::ParameterSet const& ps, ModuleDescription const& md) {
  ModuleConstruction guard(md);
  if constexpr (std::is_constructible_v<T, fhicl::ParameterSet const&>)
    return new T(ps);
  else
    return new T();
}

}  // namespace detail
}  // namespace art

#define DEFINE_ART_MODULE(klass)                                              \
  extern "C" art::ModuleBase* make_worker(fhicl::ParameterSet const& ps,      \
                                          art::ModuleDescription const& md) { \
    return art::detail::makeModule<klass>(ps, md);                            \
  }                                                                           \
  extern "C" art::ModuleType moduleType() {                                   \
    return art::detail::moduleTypeOf<klass>();                                \
  }

#endif
