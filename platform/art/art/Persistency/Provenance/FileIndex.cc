/*
 * Classifies, collects and sorts index elements and gives the index its byte form. Elements stay
 * in the order they were added until the sort is called; writing keeps the current order, and
 * reading restores it through addEntry.
 */
#include "art/Persistency/Provenance/FileIndex.h"

#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include <algorithm>

namespace art {

FileIndex::EntryType FileIndex::Element::getEntryType() const {
  // The subrun number is tested first, so an element without one counts as a run even if its event
  // number is valid.
  if (eventID_.subRun() == kInvalidNumber) return kRun;
  if (eventID_.event() == kInvalidNumber) return kSubRun;
  return kEvent;
}

void FileIndex::addEntry(EventID const& id, EntryNumber_t entry) {
  entries_.emplace_back(id, entry);
}

void FileIndex::sortBy_Run_SubRun_Event() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](Element const& a, Element const& b) { return a.eventID_ < b.eventID_; });
}

namespace {

// Bytes: the element count, then per element run, subrun and event numbers
// (32 bits each) and the entry number (64 bits).
void writeFileIndex(FileIndex const& index, ByteWriter& out) {
  out.u64(index.size());
  for (auto const& e : index) {
    out.u32(e.eventID_.run());
    out.u32(e.eventID_.subRun());
    out.u32(e.eventID_.event());
    out.i64(e.entry_);
  }
}

std::unique_ptr<FileIndex> readFileIndex(ByteReader& in) {
  // An element takes 20 bytes: three 4-byte numbers and an 8-byte entry number.
  std::size_t const n = in.count(20);
  auto index = std::make_unique<FileIndex>();
  for (std::size_t i = 0; i < n; ++i) {
    // Separate statements fix the read order; C++ leaves the evaluation order of function
    // arguments open.
    RunNumber_t const run = in.u32();
    SubRunNumber_t const subRun = in.u32();
    EventNumber_t const event = in.u32();
    index->addEntry(EventID(run, subRun, event), in.i64());
  }
  return index;
}

[[maybe_unused]] DictionaryRegistrar<FileIndex> const fileIndexDictionary(&writeFileIndex,
                                                                          &readFileIndex);

}  // namespace
}  // namespace art
