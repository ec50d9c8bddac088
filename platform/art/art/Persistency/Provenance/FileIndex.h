// art::FileIndex: the index of a data file: one element per run, subrun and
// event stored in it, each with its ID and the entry number where it is
// stored. An element stands for a whole run when its subrun number is
// invalid, for a whole subrun when its event number is invalid, and for an
// event when all three numbers are valid. Output modules build it; readers
// (for example the event-range reporter) sort it and walk it. It has a
// persistence dictionary under the type name "art::FileIndex".
#ifndef art_Persistency_Provenance_FileIndex_h
#define art_Persistency_Provenance_FileIndex_h

#include "art/Persistency/Provenance/EventID.h"

#include <cstdint>
#include <vector>

namespace art {

class FileIndex {
 public:
  typedef std::int64_t EntryNumber_t;
  enum EntryType { kRun, kSubRun, kEvent, kEnd };

  class Element {
   public:
    static constexpr EntryNumber_t invalidEntry = -1;
    Element() = default;
    explicit Element(EventID const& id, EntryNumber_t entry = invalidEntry)
        : eventID_(id), entry_(entry) {}
    // kRun, kSubRun or kEvent, from which numbers of the ID are valid.
    EntryType getEntryType() const;

    EventID eventID_;
    EntryNumber_t entry_ = invalidEntry;
  };

  typedef std::vector<Element>::const_iterator const_iterator;
  typedef std::vector<Element>::iterator iterator;

  // Appends an element.
  void addEntry(EventID const& id, EntryNumber_t entry);
  // Orders the elements by run, then subrun, then event number (invalid
  // numbers, the largest, after the valid ones); equal IDs keep their order.
  void sortBy_Run_SubRun_Event();

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Element> entries_;
};

}  // namespace art

#endif
