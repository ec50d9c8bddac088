/*
 * Compares a stream of events with what the boards' generators would give. For each event, check
 * first tests order and run, then sends every fragment to checkFragment or checkMissing, which
 * count it in a per-event tally, and last tests that tally against the boards. Faults are recorded
 * in the summary and checking goes on, so one event can add several.
 */
#include "StreamCheck.hh"

#include "tarndaq/DAQ/FragmentTypes.hh"

#include "cetlib/exception.h"

#include <sstream>
#include <utility>

namespace tarndaqtest {

StreamCheck::StreamCheck(std::vector<std::unique_ptr<tarn::SimGenerator>> boards,
                         std::optional<std::uint32_t> run)
    : run_(run) {
  for (auto& b : boards) {
    // The ID is taken before b is moved from; within the emplace call the order of the two would
    // not be guaranteed.
    auto const id = b->fragmentID();
    if (!boards_.emplace(id, std::move(b)).second)
      throw cet::exception("Configuration") << "two generators give fragment ID " << id;
  }
}

void StreamCheck::fault(StreamEvent const& e, std::string const& what) {
  ++summary_.faults;
  if (summary_.faultText.size() < max_fault_text)
    summary_.faultText.push_back(e.file + ": event " + std::to_string(e.id.event()) + ": " + what);
}

void StreamCheck::checkOrder(StreamEvent const& e) {
  std::uint64_t const seq = e.id.event();
  std::uint64_t const want = summary_.events == 0 ? 1 : summary_.lastEvent + 1;
  if (seq != want)
    fault(e, "out of order: expected event " + std::to_string(want) + " (a gap or a repeat)");
  if (summary_.events == 0) summary_.firstEvent = seq;
  // The expectation restarts from the number just read, so one gap gives one fault: after 1, 2, 4
  // only event 4 is reported, and 5 is in order again.
  summary_.lastEvent = seq;
  ++summary_.events;
  // Without a given run the first event sets it, and later events are held to that.
  if (!run_) run_ = e.id.run();
  if (e.id.run() != *run_)
    fault(e, "run " + std::to_string(e.id.run()) + ", expected run " + std::to_string(*run_));
}

void StreamCheck::check(StreamEvent const& e) {
  checkOrder(e);
  std::map<artdaq::Fragment::fragment_id_t, int> seen;
  bool incomplete = false;
  for (auto const& [instance, frags] : e.products) {
    if (instance == "Missing") {
      incomplete = true;
      for (artdaq::Fragment const& f : frags) checkMissing(e, f, seen);
    } else {
      for (artdaq::Fragment const& f : frags) checkFragment(e, instance, f, seen);
    }
  }
  for (auto const& [id, board] : boards_) {
    // Indexing yields 0 for a board that never came up. A count of 2 means a duplicate, or a
    // fragment both present and listed as missing.
    int const n = seen[id];
    if (n != 1)
      fault(e, "fragment ID " + std::to_string(id) + " appears " + std::to_string(n) +
                   " times (present or missing), expected once");
  }
  if (incomplete) ++summary_.incomplete;
}

void StreamCheck::checkFragment(StreamEvent const& e, std::string const& instance,
                                artdaq::Fragment const& f,
                                std::map<artdaq::Fragment::fragment_id_t, int>& seen) {
  auto const it = boards_.find(f.fragmentID());
  if (it == boards_.end()) {
    fault(e, "fragment ID " + std::to_string(f.fragmentID()) + " in \"" + instance +
                 "\" is not one of the boards");
    // With no board there is nothing to compare, and the tally is left alone.
    return;
  }
  // Counted before the other tests, so a fragment with wrong contents is not also reported as
  // absent.
  ++seen[f.fragmentID()];
  tarn::SimGenerator const& board = *it->second;
  if (instance != board.kind())
    fault(e, "fragment ID " + std::to_string(f.fragmentID()) + " is in product instance \"" +
                 instance + "\", its board is a " + board.kind());
  if (f.sequenceID() != e.id.event())
    fault(e, "fragment ID " + std::to_string(f.fragmentID()) + " has sequence ID " +
                 std::to_string(f.sequenceID()));
  ++summary_.compared;
  // The generator is asked for the event's run and number, not the fragment's own sequence ID.
  if (f == board.fragmentAt(e.id.run(), e.id.event()))
    ++summary_.identical;
  else
    fault(e, "fragment ID " + std::to_string(f.fragmentID()) +
                 " differs from its generator's fragment (" + std::to_string(f.size()) + " words)");
}

void StreamCheck::checkMissing(StreamEvent const& e, artdaq::Fragment const& f,
                               std::map<artdaq::Fragment::fragment_id_t, int>& seen) {
  auto const id = f.fragmentID();
  if (f.type() != tarn::Config::MISSED_FRAGMENT_TYPE || !f.empty())
    fault(e, "the \"Missing\" entry of fragment ID " + std::to_string(id) +
                 " is not an empty fragment of the missed-fragment type");
  if (boards_.count(id) == 0)
    fault(e, "\"Missing\" lists fragment ID " + std::to_string(id) + ", which is no board");
  ++seen[id];
  // Summed over the whole stream: board 4 missing in three events is reported as 4:3.
  ++summary_.missing[id];
}

}  // namespace tarndaqtest
