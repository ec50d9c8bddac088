// DEFINE_ART_INPUT_SOURCE(klass): registers a source class as a plug-in,
// built as "lib<anything>_<class name>_source.so" and chosen with
// "source: { module_type: <class name> ... }". The class derives from
// art::InputSource and has a constructor taking
// (fhicl::ParameterSet const&, art::InputSourceDescription const&).
//
// Exports the entry points:
//   art::InputSource* make_worker(fhicl::ParameterSet const&,
//                                 art::InputSourceDescription const&)  (caller owns it)
//   art::ModuleType moduleType()   art::ModuleType::SOURCE
#ifndef art_Framework_Core_InputSourceMacros_h
#define art_Framework_Core_InputSourceMacros_h

#include "art/Framework/Core/InputSource.h"
#include "art/Framework/Core/ModuleType.h"

#include "fhiclcpp/ParameterSet.h"

#define DEFINE_ART_INPUT_SOURCE(klass)                                             \
  extern "C" art::InputSource* make_worker(fhicl::ParameterSet const& ps,          \
                                           art::InputSourceDescription const& d) { \
    return new klass(ps, d);                                                       \
  }                                                                                \
  extern "C" art::ModuleType moduleType() {                                        \
    return art::ModuleType::SOURCE;                                                \
  }

#endif
