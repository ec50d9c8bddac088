// StreamCheck: checks the events of a DAQ run, in stream order, against the
// simulated boards that made them. Every event must come in sequence-ID order
// from 1 without gap or repeat, all of one run, and account for every board
// exactly once: either its raw fragment, bit-identical to what the board's
// generator gives for that run and sequence ID, under the board's kind, or an
// empty fragment of MISSED_FRAGMENT_TYPE with its fragment ID in the
// ("daq", "Missing") product (an incomplete event).
#ifndef tests_daq_StreamCheck_hh
#define tests_daq_StreamCheck_hh

#include "FileStream.hh"

#include "tarndaq/Generators/SimGenerator.hh"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarndaqtest {

struct CheckSummary {
  std::uint64_t events = 0;
  std::uint64_t incomplete = 0;
  std::uint64_t compared = 0;   // raw fragments compared with their generator's
  std::uint64_t identical = 0;  // of them, bit-identical
  std::uint64_t firstEvent = 0, lastEvent = 0;
  std::map<artdaq::Fragment::fragment_id_t, std::uint64_t> missing;  // per fragment ID
  std::uint64_t faults = 0;            // every fault found, incomplete events not counted
  std::vector<std::string> faultText;  // the first few of them
};

class StreamCheck {
 public:
  // Faults described in full; the others are only counted.
  static constexpr std::size_t max_fault_text = 20;

  // `boards`: the generators of the run's boards, one per fragment ID;
  // `run`: the run every event must belong to (nullopt: the first event's).
  // Throws cet::exception "Configuration" for two boards of one fragment ID.
  StreamCheck(std::vector<std::unique_ptr<tarn::SimGenerator>> boards,
              std::optional<std::uint32_t> run);

  // Checks the next event of the stream. Throws nothing: what is wrong is
  // counted and described in the summary.
  void check(StreamEvent const& e);

  CheckSummary const& summary() const { return summary_; }

 private:
  void fault(StreamEvent const& e, std::string const& what);
  void checkOrder(StreamEvent const& e);
  // Checks one raw fragment; marks its board as seen in `seen`.
  void checkFragment(StreamEvent const& e, std::string const& instance, artdaq::Fragment const& f,
                     std::map<artdaq::Fragment::fragment_id_t, int>& seen);
  void checkMissing(StreamEvent const& e, artdaq::Fragment const& f,
                    std::map<artdaq::Fragment::fragment_id_t, int>& seen);

  std::map<artdaq::Fragment::fragment_id_t, std::unique_ptr<tarn::SimGenerator>> boards_;
  std::optional<std::uint32_t> run_;
  CheckSummary summary_;
};

}  // namespace tarndaqtest

#endif
