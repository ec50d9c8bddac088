// Shared settings of the generator tests: a small detector (two V1720 boards,
// one V1724 board, short records, small pools) and the generators of it.
#ifndef tarndaq_Generators_GeneratorTestSetup_test_hh
#define tarndaq_Generators_GeneratorTestSetup_test_hh

#include "tarndaq/Generators/FragmentGenerator.hh"
#include "tarndaq/Generators/SimGenerator.hh"

#include "fhiclcpp/ParameterSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarntest {

// The detector settings every board reader of a test job shares.
inline std::string const smallDetector =
    "seed: 7 boards: 2 v1724_boards: 1 record_length: 200 noise_pool_samples: 4096 "
    "pulse_pool_size: 64 trigger_mix: { laser: 2 random: 1 tpc: 2 }";

// The fragment_generator table of generator_type `type` over the settings.
inline fhicl::ParameterSet generatorTable(std::string const& type, std::string const& extra,
                                          std::string const& settings = smallDetector) {
  return fhicl::ParameterSet::make("generator_type: \"" + type + "\" " + settings + " " + extra);
}

// A simulated board's generator made by the factory.
inline std::unique_ptr<tarn::SimGenerator> simGenerator(
    std::string const& type, std::string const& extra,
    std::string const& settings = smallDetector) {
  std::unique_ptr<tarn::FragmentGenerator> g =
      tarn::makeFragmentGenerator(generatorTable(type, extra, settings));
  auto* sim = dynamic_cast<tarn::SimGenerator*>(g.get());
  if (sim == nullptr) ADD_FAILURE() << type << " did not make a simulated board";
  g.release();
  return std::unique_ptr<tarn::SimGenerator>(sim);
}

}  // namespace tarntest

#endif
