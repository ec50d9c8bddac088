/*
 * Chooses and builds the generator named by generator_type: make() picks the class, and
 * makeFragmentGenerator() wraps it so that a cet::exception from any layer below reaches the
 * caller as "Configuration".
 */
#include "tarndaq/Generators/FragmentGenerator.hh"

#include "tarndaq/Generators/PlaybackGenerator.hh"
#include "tarndaq/Generators/SimGenerator.hh"
#include "tarndaq/Generators/SimSettings.hh"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

namespace tarn {

FragmentGenerator::~FragmentGenerator() = default;

namespace {

std::unique_ptr<FragmentGenerator> make(fhicl::ParameterSet const& pset) {
  if (!pset.has_key("generator_type"))
    throw cet::exception("Configuration")
        << "fragment_generator: \"generator_type\" is required (SimV1720, SimV1724, SimV1495, "
           "SimV1190 or Playback)";
  auto const type = pset.get<std::string>("generator_type");
  if (type == "Playback") return std::make_unique<PlaybackGenerator>(pset);
  // Only the four exact names match; the kind goes on without its "Sim" prefix, so "SimV1720" asks
  // simSettings for "V1720".
  for (char const* kind : {"V1720", "V1724", "V1495", "V1190"})
    if (type == std::string("Sim") + kind) return makeSimGenerator(simSettings(pset, kind));
  throw cet::exception("Configuration")
      << "fragment_generator: " << entryText(pset, "generator_type")
      << " is not a generator (SimV1720, SimV1724, SimV1495, SimV1190 or Playback)";
}

}  // namespace

std::unique_ptr<FragmentGenerator> makeFragmentGenerator(fhicl::ParameterSet const& pset) {
  try {
    return make(pset);
  } catch (cet::exception const& e) {
    // Rethrown as it is, since its message already stands on its own; other categories are wrapped
    // with their text kept.
    if (e.category() == "Configuration") throw;
    // A value of the wrong type (fhicl) or out of range for a lower layer.
    throw cet::exception("Configuration") << "fragment_generator: " << e.what();
  }
}

}  // namespace tarn
