// SimSettings: the settings of a simulated board's generator, read from the
// fragment_generator table: the detector simulation's keys (the same as the
// TarnDetectorSim source's, DetectorSimConfig.hh) that apply to a board
// reader, plus
//   board_id         (SimV1720, SimV1724; required) the board simulated: a
//                    V1720 board 0 .. boards-1, a V1724 board boards ..
//                    boards + v1724_boards - 1; its fragment ID
//   pulse_pool_size  4096: entries of each pool of pulse shapes (1 to 1048576)
//   numberEvents     -1: fragments per run; negative: no limit
// run, subRun and firstEvent do not apply (run control gives the run, and
// sequence IDs start at 1) and are refused, as is any other key.
#ifndef tarndaq_Generators_SimSettings_hh
#define tarndaq_Generators_SimSettings_hh

#include "tarndaq/Simulation/DetectorSimConfig.hh"

#include <cstddef>
#include <string>

namespace fhicl {
class ParameterSet;
}

namespace tarn {

struct SimSettings {
  DetectorSimConfig sim;  // validated
  std::string kind;       // "V1720", "V1724", "V1495" or "V1190"
  unsigned board_id = 0;  // digitizers only
  std::size_t pulse_pool_size = 4096;
};

// Most entries of a pulse pool.
constexpr std::size_t max_pulse_pool_size = std::size_t{1} << 20;

// The settings of the board kind `kind` from the table. Throws cet::exception
// "Configuration" naming the key and its value for an unknown or refused key,
// a missing board_id, a value of the wrong type or out of range.
SimSettings simSettings(fhicl::ParameterSet const& pset, std::string const& kind);

// "key: value" of one entry of pset, for messages.
std::string entryText(fhicl::ParameterSet const& pset, std::string const& key);

}  // namespace tarn

#endif
