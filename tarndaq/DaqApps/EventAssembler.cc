/*
 * Collects fragments in open_ by sequence ID and turns each entry into a BuiltEvent through
 * close(), whether add() completes it, expire() finds it too old or flush() ends the run. close()
 * also records the event in done_, which add() consults first to refuse fragments that come
 * afterwards.
 */
#include "tarndaq/DaqApps/EventAssembler.hh"

#include "cetlib/exception.h"

#include <algorithm>

namespace tarn {
namespace {

// Events remembered after they are handed out.
constexpr std::size_t kRemembered = 1 << 16;

}  // namespace

EventAssembler::EventAssembler(std::vector<FragmentID> expected, Clock::duration timeout)
    : expected_(std::move(expected)), timeout_(timeout) {
  // close() walks this list, so sorting it gives each event its fragments in ascending ID order.
  std::sort(expected_.begin(), expected_.end());
  expectedSet_.insert(expected_.begin(), expected_.end());
  if (expected_.empty())
    throw cet::exception("Configuration") << "an event must expect at least one fragment ID";
  if (expectedSet_.size() != expected_.size())
    throw cet::exception("Configuration") << "the expected fragment IDs repeat an ID";
}

EventAssembler::Outcome EventAssembler::add(artdaq::Fragment f, int source, Clock::time_point now,
                                            std::vector<BuiltEvent>& out) {
  FragmentID const id = f.fragmentID();
  if (!expectedSet_.count(id)) return Outcome::Unexpected;
  std::uint64_t const seq = f.sequenceID();
  // Checked before open_ is touched; otherwise a late fragment would open a second event under the
  // same sequence ID.
  if (auto const d = done_.find(seq); d != done_.end())
    return d->second ? Outcome::Duplicate : Outcome::Late;
  auto [it, fresh] = open_.try_emplace(seq);
  if (fresh) it->second.first = now;
  if (!it->second.got.try_emplace(id, std::move(f), source).second) return Outcome::Duplicate;
  // Comparing sizes is enough: only expected IDs get this far, and the map holds each one once.
  if (it->second.got.size() == expected_.size()) {
    out.push_back(close(seq, it->second));
    open_.erase(it);
  }
  return Outcome::Added;
}

void EventAssembler::expire(Clock::time_point now, std::vector<BuiltEvent>& out) {
  for (auto it = open_.begin(); it != open_.end();) {
    // The age counts from the first fragment, and later ones do not extend it. With a 5 s timeout,
    // an event begun at 2 s is closed from 7 s on.
    if (now - it->second.first < timeout_) {
      ++it;
      continue;
    }
    out.push_back(close(it->first, it->second));
    it = open_.erase(it);
  }
}

void EventAssembler::flush(std::vector<BuiltEvent>& out) {
  for (auto& [seq, open] : open_) out.push_back(close(seq, open));
  open_.clear();
}

// Moves the fragments out of open, so the caller must erase the entry afterwards. fragments and
// sources stay parallel, and absent IDs go to missing.
BuiltEvent EventAssembler::close(std::uint64_t seq, Open& open) {
  BuiltEvent e;
  e.sequenceID = seq;
  for (FragmentID id : expected_) {
    auto const it = open.got.find(id);
    if (it == open.got.end()) {
      e.missing.push_back(id);
      continue;
    }
    e.fragments.push_back(std::move(it->second.first));
    e.sources.push_back(it->second.second);
  }
  remember(seq, e.complete());
  return e;
}

void EventAssembler::remember(std::uint64_t seq, bool complete) {
  done_[seq] = complete;
  doneOrder_.push_back(seq);
  // done_ and doneOrder_ shrink together, which keeps the memory bounded at 65536 events during
  // long runs.
  if (doneOrder_.size() > kRemembered) {
    done_.erase(doneOrder_.front());
    doneOrder_.pop_front();
  }
}

}  // namespace tarn
