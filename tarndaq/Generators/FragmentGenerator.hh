// FragmentGenerator: the source of one board's fragments in a board-reader
// process: one fragment per trigger, sequence IDs ascending within a run. The
// generators are the simulated boards (SimGenerator.hh: every process that
// simulates a board of the same detector settings gives the fragments of ONE
// simulated trigger for each sequence ID) and the playback of a data file
// (PlaybackGenerator.hh).
//
// makeFragmentGenerator builds one from the `fragment_generator` table of a
// board reader's run-control document:
//   generator_type   "SimV1720", "SimV1724", "SimV1495", "SimV1190" or "Playback"
// and the keys of that generator (README.md of this folder).
//
// A generator is used by one thread at a time.
#ifndef tarndaq_Generators_FragmentGenerator_hh
#define tarndaq_Generators_FragmentGenerator_hh

#include "artdaq-core/Data/Fragment.hh"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fhicl {
class ParameterSet;
}

namespace tarn {

class FragmentGenerator {
 public:
  virtual ~FragmentGenerator();

  // Starts run `run`: the next fragment is that of the run's first trigger
  // (sequence ID 1 for the simulated boards; the file's first event for
  // playback). Throws cet::exception when the run cannot start (playback: the
  // file cannot be opened again, "FileOpenError").
  virtual void startRun(std::uint32_t run) = 0;

  // The next fragment, sequence IDs ascending; std::nullopt when there are no
  // more (playback at the end of its file, a simulated board after its
  // numberEvents). Throws cet::exception on failure (category "Generator"
  // when next() is called before startRun()).
  virtual std::optional<artdaq::Fragment> next() = 0;

  // The board kind, which is also the product instance of its fragments in an
  // event: "V1720", "V1724", "V1495" or "V1190".
  virtual std::string const& kind() const = 0;

  // The fragment ID of every fragment the generator gives.
  virtual artdaq::Fragment::fragment_id_t fragmentID() const = 0;
};

// The generator that the fragment_generator table describes. Throws
// cet::exception "Configuration" naming the key and the value for a missing,
// unknown, mistyped or out-of-range setting (also for a playback file that
// cannot be opened or does not hold the board's product).
std::unique_ptr<FragmentGenerator> makeFragmentGenerator(fhicl::ParameterSet const& pset);

}  // namespace tarn

#endif
