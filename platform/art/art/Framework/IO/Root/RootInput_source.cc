// RootInput: the source that reads data files (DataFileReader), one after
// the other in the order given, as one stream. It announces each file's
// runs, subruns and events in the order they were written, and puts every
// product of an event as a lazy product: its bytes are read from the file
// only when a module or an output asks for it. The products of all files are
// declared at the start of the job, so that an output can write them again.
//
// Files written one after the other by a job that started a new file in the
// middle of a run or subrun (RootOutput's fileProperties) each record the
// run and subrun their events belong to. A run or subrun record that
// continues the run or subrun open at that point of the stream is therefore
// not announced again: modules see each such run and subrun begin and end
// once, around all its events in all files. A run or subrun that comes back
// after another one is a new one and is announced.
//
// Memory does not grow with the files: one file is open at a time, and its
// index is read a block at a time.
//
// Configuration: fileNames (required, at least one; the art program's -s
// sets it), and the maxEvents and skipEvents of every source. Every file is
// opened and checked at the start of the job, so a missing, foreign or
// damaged file stops the job before any event is processed. At the end, a
// log line tells how many of the products stored in the events read were
// actually read.
//
// The file records (FileRecords.h) of each file are added to the job's as
// the file is opened, so that the job's outputs carry them on. A record of
// a name the job already holds with other bytes stops the job
// ("FileReadError"): one of the two is damaged.
#include "art/Framework/Core/InputSource.h"
#include "art/Framework/Core/InputSourceMacros.h"
#include "art/Framework/IO/Root/DataFileReader.h"
#include "art/Framework/IO/Root/FileRecords.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace art {

class RootInput : public InputSource {
 public:
  RootInput(fhicl::ParameterSet const& ps, InputSourceDescription const& d)
      : InputSource(d), fileNames_(ps.get<std::vector<std::string>>("fileNames")) {
    if (fileNames_.empty())
      throw cet::exception("Configuration") << "RootInput: fileNames lists no file";
    for (auto const& f : fileNames_) survey(DataFileReader(f));
  }

  std::vector<std::string> processHistory() const override { return history_; }

  ItemType nextItem() override {
    while (nextEntry()) {
      switch (current_.type) {
        case DataFileReader::EntryType::Run:
          if (openRun_ == current_.id.runID()) continue;
          openRun_ = current_.id.runID();
          openSubRun_ = SubRunID();
          return IsRun;
        case DataFileReader::EntryType::SubRun:
          if (openSubRun_ == current_.id.subRunID()) continue;
          openRun_ = current_.id.runID();
          openSubRun_ = current_.id.subRunID();
          return IsSubRun;
        case DataFileReader::EntryType::Event:
          // The framework opens the event's run and subrun when they differ.
          openRun_ = current_.id.runID();
          openSubRun_ = current_.id.subRunID();
          return IsEvent;
      }
    }
    return IsStop;
  }

  std::unique_ptr<RunPrincipal> readRun() override { return makeRunPrincipal(current_.id.runID()); }

  std::unique_ptr<SubRunPrincipal> readSubRun() override {
    return makeSubRunPrincipal(current_.id.subRunID());
  }

  std::unique_ptr<EventPrincipal> readEvent() override {
    auto ep = makeEventPrincipal(current_.id);
    std::shared_ptr<DataFileReader> reader = reader_;
    std::shared_ptr<Stats> stats = stats_;
    std::int64_t const entry = current_.entry;
    for (std::int64_t id : reader->productsOf(entry)) {
      ep->putLazyBytes(reader->product(id)->description, [reader, stats, entry, id]() {
        std::vector<unsigned char> bytes = reader->readProduct(entry, id);
        ++stats->read;
        return bytes;
      });
      ++stats->stored;
    }
    ++stats->events;
    return ep;
  }

  // The event is passed over without looking at its products.
  void skipEvent() override {}

  void endJob() override {
    mf::LogInfo("RootInput") << "read " << stats_->read << " of the " << stats_->stored
                             << " products stored in the " << stats_->events << " events read from "
                             << nextFile_ << " data file(s)";
  }

 private:
  struct Stats {
    std::uint64_t events = 0, stored = 0, read = 0;
  };

  // Takes in a file's process history and declares its products.
  void survey(DataFileReader const& r) {
    for (auto const& p : r.processHistory())
      if (std::find(history_.begin(), history_.end(), p) == history_.end()) history_.push_back(p);
    for (auto const& p : r.products())
      if (declared_.insert(p.description).second) declareProduct(p.description);
  }

  // Moves to the next index row of the stream, opening the next file when
  // one ends; false at the end of the last file.
  bool nextEntry() {
    for (;;) {
      if (!reader_) {
        if (nextFile_ == fileNames_.size()) return false;
        openNext();
      }
      if (reader_->nextIndexEntry(current_)) return true;
      reader_.reset();
    }
  }

  void openNext() {
    std::string const& name = fileNames_[nextFile_++];
    reader_ = std::make_shared<DataFileReader>(name);
    for (auto const& p : reader_->products())
      if (!declared_.count(p.description))
        throw cet::exception("FileReadError")
            << "data file '" << name << "' changed since the start of the job: it now holds "
            << p.description << ", which it did not hold then";
    for (auto const& r : reader_->recordNames()) {
      if (FileRecords::instance().add(r, reader_->record(r).value())) continue;
      throw cet::exception("FileReadError")
          << "data file '" << name << "' holds file record '" << r
          << "' with other bytes than the record of that name the job already holds";
    }
  }

  std::vector<std::string> fileNames_;
  std::vector<std::string> history_;
  std::set<ProductDescription> declared_;
  std::size_t nextFile_ = 0;
  std::shared_ptr<DataFileReader> reader_;
  DataFileReader::IndexEntry current_{};
  // The run and subrun open in the stream (invalid: none).
  RunID openRun_;
  SubRunID openSubRun_;
  std::shared_ptr<Stats> stats_ = std::make_shared<Stats>();
};

}  // namespace art

DEFINE_ART_INPUT_SOURCE(art::RootInput)
