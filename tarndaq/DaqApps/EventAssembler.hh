// EventAssembler: puts the fragments that come from the board readers
// together into events, one per sequence ID, from exactly one fragment of
// each expected fragment ID. An event is handed out as soon as it is
// complete; one whose fragments have not all come within the timeout of its
// first fragment is handed out marked incomplete (with the IDs it misses),
// and so are the events still open at the end of a run. A fragment that
// comes again (same sequence and fragment ID), or for an event already
// handed out, is refused and counted, and so is one of an unexpected
// fragment ID.
//
// Every fragment remembers the rank that sent it, so that the caller can
// hand the sender its credit back once the fragment has left the assembler.
// Not thread-safe: one thread adds, expires and flushes.
#ifndef tarndaq_DaqApps_EventAssembler_hh
#define tarndaq_DaqApps_EventAssembler_hh

#include "artdaq-core/Data/Fragment.hh"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace tarn {

struct BuiltEvent {
  std::uint64_t sequenceID = 0;
  std::vector<artdaq::Fragment> fragments;               // ascending fragment IDs
  std::vector<int> sources;                              // the sender of each fragment
  std::vector<artdaq::Fragment::fragment_id_t> missing;  // empty: complete
  bool complete() const { return missing.empty(); }
};

class EventAssembler {
 public:
  using Clock = std::chrono::steady_clock;
  using FragmentID = artdaq::Fragment::fragment_id_t;

  enum class Outcome {
    Added,       // part of an open event (which may now be complete)
    Duplicate,   // its event already holds this fragment ID, or was handed out complete
    Late,        // its event was handed out incomplete before it came
    Unexpected,  // a fragment ID that no event expects
  };

  // expected: the fragment IDs of a complete event (at least one, no
  // repeats: cet::exception "Configuration" otherwise).
  EventAssembler(std::vector<FragmentID> expected, Clock::duration timeout);

  // Adds fragment f, sent by rank source, at time now; an event it completes
  // is appended to out. A refused fragment is not kept.
  Outcome add(artdaq::Fragment f, int source, Clock::time_point now, std::vector<BuiltEvent>& out);
  // Appends, in sequence-ID order, the open events whose first fragment came
  // at least the timeout before now, marked incomplete.
  void expire(Clock::time_point now, std::vector<BuiltEvent>& out);
  // Appends every open event, in sequence-ID order, marked incomplete.
  void flush(std::vector<BuiltEvent>& out);

  std::size_t openEvents() const { return open_.size(); }
  std::vector<FragmentID> const& expected() const { return expected_; }

 private:
  struct Open {
    Clock::time_point first;
    std::map<FragmentID, std::pair<artdaq::Fragment, int>> got;
  };

  BuiltEvent close(std::uint64_t seq, Open& open);
  void remember(std::uint64_t seq, bool complete);

  std::vector<FragmentID> expected_;
  std::set<FragmentID> expectedSet_;
  Clock::duration timeout_;
  std::map<std::uint64_t, Open> open_;
  // The events handed out lately (complete or not), to tell a fragment that
  // comes again from the first of a new event; bounded, oldest forgotten.
  std::map<std::uint64_t, bool> done_;
  std::deque<std::uint64_t> doneOrder_;
};

}  // namespace tarn

#endif
