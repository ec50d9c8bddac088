/*
 * Reads a data file once, event by event, and writes each event as one row of /events and each
 * digitizer fragment as one row of its board's datasets. exportToHdf5 guards the paths and owns
 * the ".part" file, while Exporter does the copying between opening and closing it. EventColumns
 * and BoardColumns each keep a set of row datasets in step, and the event's row number, stored as
 * event_index, ties the two together. Rows are buffered, so the columns have to be flushed before
 * they are closed, and the HDF5 file has to be closed before the rename.
 */
#include "tarndaq/Export/Hdf5Export.hh"

#include "cetlib/exception.h"
#include "tarndaq/DataAccess/DataFile.hh"
#include "tarndaq/DataAccess/Digitizer.hh"
#include "tarndaq/Export/Hdf5Writer.hh"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace tarn {
namespace {

using data::DigitizerData;

// Chunk length of the columns with one number per row: 4096 rows of uint32 make a 16 KiB chunk.
// The samples datasets use one row per chunk instead.
constexpr hsize_t kEventChunkRows = 4096;

// Compares device and inode, so another spelling of the path, a symbolic link or a hard link to
// the input also counts as the same file. An output that does not exist yet makes stat fail and
// gives false.
bool sameFile(std::string const& a, std::string const& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The per-event columns of /events.
class EventColumns {
 public:
  // The byte count must be the size of the HDF5 type next to it, and append must pass a pointer to
  // a variable of that type, because rows are copied as raw bytes.
  EventColumns(hid_t group, std::string const& what)
      : run_(column(group, "run", H5T_NATIVE_UINT32, 4, what)),
        subrun_(column(group, "subrun", H5T_NATIVE_UINT32, 4, what)),
        event_(column(group, "event", H5T_NATIVE_UINT32, 4, what)),
        type_(column(group, "trigger_type", H5T_NATIVE_INT16, 2, what)),
        counter_(column(group, "trigger_counter", H5T_NATIVE_UINT32, 4, what)),
        coarse_(column(group, "gps_coarse", H5T_NATIVE_UINT32, 4, what)),
        fine_(column(group, "gps_fine", H5T_NATIVE_UINT32, 4, what)),
        time_(column(group, "time", H5T_NATIVE_DOUBLE, 8, what)) {}

  // Adds one row to every column on each call, with or without a trigger, so row i is the same
  // event in all of them.
  void append(data::EventRef const& ev, std::optional<data::TriggerData> const& t) {
    run_.append(&ev.run);
    subrun_.append(&ev.subrun);
    event_.append(&ev.event);
    // Trigger types run from 0 to 15, so they fit into 16 bits and none can be mistaken for the
    // -1.
    int16_t const type = t ? static_cast<int16_t>(t->trigger_type) : int16_t{-1};
    uint32_t const counter = t ? t->trigger_counter : 0, coarse = t ? t->gps_coarse : 0,
                   fine = t ? t->gps_fine : 0;
    // A zero would read as a real GPS time, so a missing one is NaN.
    double const time = t ? t->gpsSeconds() : std::numeric_limits<double>::quiet_NaN();
    type_.append(&type);
    counter_.append(&counter);
    coarse_.append(&coarse);
    fine_.append(&fine);
    time_.append(&time);
  }
  void flush() {
    for (auto* c : {&run_, &subrun_, &event_, &type_, &counter_, &coarse_, &fine_, &time_})
      c->flush();
  }

 private:
  static h5::RowDataset column(hid_t group, char const* name, hid_t type, std::size_t bytes,
                               std::string const& what) {
    return h5::RowDataset(group, name, type, bytes, {}, kEventChunkRows,
                          what + " dataset /events/" + name);
  }
  h5::RowDataset run_, subrun_, event_, type_, counter_, coarse_, fine_, time_;
};

// The datasets of one board of one instance, made from its first fragment.
class BoardColumns {
 public:
  // The group name starts with a slash, so it counts from the root of the file, and createGroup
  // makes the levels above it when they are missing. A board whose first window is empty gets rows
  // of shape 0 x 0, which count fragments but hold no samples.
  BoardColumns(hid_t parent, std::string const& instance, std::string const& label,
               DigitizerData const& first, std::string const& what)
      : name_("/waveforms/" + instance + "/board_" + twoDigits(first.board_id)),
        group_(h5::createGroup(parent, name_, what)),
        channels_(first.channels),
        perChannel_(first.samplesPerChannel()),
        samples_(group_.id(), "samples", H5T_NATIVE_UINT16, 2,
                 {static_cast<hsize_t>(perChannel_ == 0 ? 0 : channels_.size()), perChannel_}, 1,
                 what + " dataset " + name_ + "/samples"),
        eventIndex_(group_.id(), "event_index", H5T_NATIVE_UINT64, 8, {}, kEventChunkRows,
                    what + " dataset " + name_ + "/event_index"),
        counter_(group_.id(), "event_counter", H5T_NATIVE_UINT32, 4, {}, kEventChunkRows,
                 what + " dataset " + name_ + "/event_counter"),
        timeTag_(group_.id(), "trigger_time_tag", H5T_NATIVE_UINT32, 4, {}, kEventChunkRows,
                 what + " dataset " + name_ + "/trigger_time_tag") {
    std::string const w = what + " group " + name_;
    h5::writeAttribute(group_.id(), "board_id", first.board_id, w);
    h5::writeAttribute(group_.id(), "channels", channels_, w);
    h5::writeAttribute(group_.id(), "label", label, w);
    h5::writeAttribute(group_.id(), "instance", instance, w);
    // Taken from the first fragment only; append compares the shape of later fragments but not
    // their metadata.
    if (first.metadata) {
      auto const& m = *first.metadata;
      h5::writeAttribute(group_.id(), "serial_number", m.serial_number, w);
      h5::writeAttribute(group_.id(), "sample_bits", m.sample_bits, w);
      h5::writeAttribute(group_.id(), "sample_rate_MHz", m.sample_rate_MHz, w);
      h5::writeAttribute(group_.id(), "record_length", m.record_length, w);
      h5::writeAttribute(group_.id(), "post_trigger", m.post_trigger, w);
    }
  }

  // Throws "ExportError" naming the event when the fragment's shape is not
  // the board's.
  void append(DigitizerData const& d, uint64_t eventRow, std::string const& where) {
    // The channel lists are compared and not just their lengths: masks 0x03 and 0x05 both enable
    // two channels, but the second row would mean channel 1 in one event and channel 2 in another.
    // Checking before the first append keeps the four datasets equally long.
    if (d.channels != channels_ || d.samplesPerChannel() != perChannel_)
      throw cet::exception("ExportError")
          << where << ": board " << unsigned(d.board_id) << " has " << d.channels.size()
          << " channels of " << d.samplesPerChannel() << " samples, where its first fragment in "
          << "the file had " << channels_.size() << " of " << perChannel_
          << " (channel masks must stay the same through a file to export it)";
    // The row is stored with the channel as the slower dimension, so samples must hold all of one
    // channel before the next: 1, 2, 3, 4 with two channels becomes the rows 1, 2 and 3, 4.
    samples_.append(d.samples.data());
    eventIndex_.append(&eventRow);
    counter_.append(&d.event_counter);
    timeTag_.append(&d.trigger_time_tag);
  }
  void flush() {
    for (auto* c : {&samples_, &eventIndex_, &counter_, &timeTag_}) c->flush();
  }

 private:
  // Board 3 gives "03" and board 12 gives "12".
  static std::string twoDigits(unsigned n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", n);
    return buf;
  }
  // Members are initialized in this order, and the datasets use name_, group_, channels_ and
  // perChannel_, so those four must stay above them.
  std::string name_;
  h5::Handle group_;
  std::vector<int> channels_;
  std::size_t perChannel_;
  h5::RowDataset samples_, eventIndex_, counter_, timeTag_;
};

// The instances to export, each with its label.
std::vector<std::pair<std::string, std::string>> sources(data::DataFile& file,
                                                         ExportOptions const& o) {
  // Instances named by the caller are kept in their order; an empty list is filled from the
  // products of the file, V1720 before V1724.
  std::vector<std::string> instances = o.instances;
  if (instances.empty()) {
    std::set<std::string> present;
    for (auto const& p : file.products())
      if (data::holdsFragments(p.type)) present.insert(p.instance);
    for (char const* i : {"V1720", "V1724"})
      if (present.count(i)) instances.push_back(i);
    if (instances.empty())
      throw cet::exception("ProductNotFound")
          << "data file '" << file.path() << "' holds no V1720 or V1724 fragments";
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (auto const& i : instances) {
    // Looked up per instance, so two instances may come from modules with different labels.
    std::string const label = o.label.empty() ? file.digitizerLabel(i) : o.label;
    // A label or instance given by the caller may not exist in the file. Finding that out here
    // stops the export before the output file is created.
    bool found = false;
    for (auto const& p : file.products())
      found |= p.label == label && p.instance == i && data::holdsFragments(p.type);
    if (!found)
      throw cet::exception("ProductNotFound")
          << "data file '" << file.path() << "' holds no fragment product " << label << ":" << i;
    out.emplace_back(i, label);
  }
  return out;
}

// One export from opening to closing. The data file is opened and the sources are settled before
// out_ creates the ".part" file, so errors in either leave no output behind.
class Exporter {
 public:
  Exporter(ExportOptions const& o, std::string const& partPath)
      : options_(o),
        file_(o.tableFile.empty() ? std::make_unique<data::DataFile>(o.input)
                                  : std::make_unique<data::DataFile>(o.input, o.tableFile)),
        sources_(sources(*file_, o)),
        out_(partPath),
        what_("HDF5 file '" + partPath + "'"),
        eventsGroup_(h5::createGroup(out_.id(), "events", what_)),
        events_(std::make_unique<EventColumns>(eventsGroup_.id(), what_)) {}

  // Good for one call per object, since it closes the output at its end.
  ExportSummary run() {
    ExportSummary s;
    data::EventRef ev;
    while (file_->nextEvent(ev)) {
      // s.events is still the number of rows before this event, which makes it the index of the
      // row appended here; the boards below store it as event_index, so it may only be raised
      // after them.
      events_->append(ev, file_->trigger(ev, options_.triggerLabel));
      for (auto const& [instance, label] : sources_)
        s.fragments += exportBoards(ev, s.events, instance, label);
      ++s.events;
    }
    // Writes the rows still in the buffers while the datasets are open.
    events_->flush();
    for (auto& [key, board] : boards_) board->flush();
    h5::writeAttribute(out_.id(), "source", options_.input, what_);
    h5::writeAttribute(out_.id(), "events", static_cast<int64_t>(s.events), what_);
    // Taken before the map is cleared. Board 0 of V1720 and board 0 of V1724 count as two.
    s.boards = boards_.size();
    // Every object is closed before the file, so that closing it closes it.
    boards_.clear();
    events_.reset();
    eventsGroup_.reset();
    // Closing explicitly turns a failed flush or close into an exception, which keeps exportToHdf5
    // from renaming an incomplete file.
    out_.close();
    for (auto const& [instance, label] : sources_) s.sources.push_back(instance + " from " + label);
    return s;
  }

 private:
  // Returns the number of fragments written, 0 when the event lacks the product. Boards missing
  // from the event get no row.
  std::size_t exportBoards(data::EventRef const& ev, uint64_t row, std::string const& instance,
                           std::string const& label) {
    if (!file_->hasFragments(ev, label, instance)) return 0;
    std::string const where = "data file '" + file_->path() + "', event " + std::to_string(ev.run) +
                              ":" + std::to_string(ev.subrun) + ":" + std::to_string(ev.event) +
                              ", " + label + ":" + instance;
    // Starts empty for every event and instance, so the same board number may occur in both V1720
    // and V1724.
    std::set<unsigned> seen;
    std::size_t n = 0;
    for (auto const& f : file_->fragments(ev, label, instance)) {
      DigitizerData const d = data::decodeDigitizer(f);
      if (!seen.insert(d.board_id).second)
        throw cet::exception("ExportError")
            << where << ": board " << unsigned(d.board_id) << " appears twice in the event";
      // The first fragment of a board creates its datasets and is then appended as their first
      // row.
      board(instance, label, d).append(d, row, where);
      ++n;
    }
    return n;
  }

  BoardColumns& board(std::string const& instance, std::string const& label,
                      DigitizerData const& d) {
    // The lookup inserts an empty slot for a new board, which the next line fills, so groups exist
    // only for boards that have a fragment.
    auto& slot = boards_[{instance, d.board_id}];
    if (!slot) slot = std::make_unique<BoardColumns>(out_.id(), instance, label, d, what_);
    return *slot;
  }

  // A reference, so the caller's options must outlive the exporter.
  ExportOptions const& options_;
  std::unique_ptr<data::DataFile> file_;
  std::vector<std::pair<std::string, std::string>> sources_;
  // Declared before the group and the datasets, so that they are destroyed, and their HDF5 ids
  // closed, ahead of the file when an exception ends the export early.
  h5::File out_;
  std::string what_;
  h5::Handle eventsGroup_;
  std::unique_ptr<EventColumns> events_;
  std::map<std::pair<std::string, unsigned>, std::unique_ptr<BoardColumns>> boards_;
};

}  // namespace

ExportSummary exportToHdf5(ExportOptions const& options) {
  // Checked before anything is written, because the rename at the end would replace the data file.
  if (sameFile(options.input, options.output))
    throw cet::exception("UsageError")
        << "the output '" << options.output << "' is the data file itself; name another file";
  // Lies in the directory of the output, so the rename stays within one file system.
  std::string const part = options.output + ".part";
  try {
    ExportSummary s;
    {
      // The inner block destroys the exporter before the rename. After an exception it is
      // destroyed before the handler runs, so the ".part" file is closed when it is removed.
      Exporter e(options, part);
      s = e.run();
    }
    if (std::rename(part.c_str(), options.output.c_str()) != 0)
      throw cet::exception("HDF5Error")
          << "could not rename '" << part << "' to '" << options.output << "'";
    return s;
  } catch (...) {
    // The result is ignored, as the file may not have been created yet. The bare throw passes on
    // the same exception with its category.
    std::remove(part.c_str());
    throw;
  }
}

}  // namespace tarn
