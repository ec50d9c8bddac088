// The Python module tarndaq: data files read through libtarndaq_DataAccess.
//
//   f = tarndaq.DataFile(path)       # opens and checks the file
//   for ev in f:                     # events in the order written
//       ev.run, ev.subrun, ev.event, ev.trigger_type, ev.time
//       for frag in ev.fragments("daq", "V1720"):
//           frag.board_id, frag.channels, frag.samples  # numpy uint16, channels x samples
//
// Fragments of a digitizer instance (V1720, V1724) or of a compressed product
// are DigitizerFragment objects, of V1495 TriggerFragment, of V1190
// TdcFragment, of any other instance Fragment (header and payload words).
// Every failure is a tarndaq.Error (a RuntimeError) whose message names the
// file, event and product, with the reader's error category in .category.
#include "art/Framework/IO/Root/DataFileReader.h"
#include "cetlib/exception.h"
#include "tarndaq/DataAccess/DataFile.hh"
#include "tarndaq/DataAccess/Digitizer.hh"
#include "tarndaq/DataAccess/Trigger.hh"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace tarn::data;

namespace {

// A numpy array of the given shape holding a copy of the values.
template <class T>
py::array_t<T> arrayOf(T const* values, std::vector<py::ssize_t> const& shape) {
  // The array allocates its own memory, so it stays valid after the fragment it was copied from is
  // gone. The caller must supply as many values as the shape holds: {2, 3} reads 6.
  py::array_t<T> a(shape);
  std::size_t n = 1;
  for (auto s : shape) n *= static_cast<std::size_t>(s);
  // With a zero in the shape nothing is read, so values may then be the null pointer of an empty
  // vector.
  if (n > 0) std::copy(values, values + n, a.mutable_data());
  return a;
}

// Header and payload of any fragment.
class PyFragment {
 public:
  explicit PyFragment(artdaq::Fragment f) : frag_(std::move(f)) {}
  // Virtual because the decoded classes derive from this one and may be deleted through it.
  virtual ~PyFragment() = default;
  artdaq::Fragment const& frag() const { return frag_; }
  py::array_t<uint64_t> payload() const {
    // dataSize() counts 64-bit words, which matches the element type of the array.
    return arrayOf<uint64_t>(frag_.dataBegin(), {static_cast<py::ssize_t>(frag_.dataSize())});
  }

 private:
  artdaq::Fragment frag_;
};

class PyDigitizer : public PyFragment {
 public:
  // The base is constructed first and takes over f, so decoding has to read frag(); f itself has
  // been moved from by then. Decoding happens here and not on property access, so a decoding error
  // surfaces from the call that builds the fragment list.
  explicit PyDigitizer(artdaq::Fragment f)
      : PyFragment(std::move(f)), d_(decodeDigitizer(frag())) {}
  DigitizerData const& d() const { return d_; }
  // Row i belongs to channels[i], not to channel number i. With channels 0 and 3 enabled and 3
  // samples per channel the shape is 2 x 3, and row 1 is channel 3. The copy relies on d_.samples
  // holding one channel after the other.
  py::array_t<uint16_t> samples() const {
    auto const per = static_cast<py::ssize_t>(d_.samplesPerChannel());
    // Without samples the shape becomes 0 x 0 rather than channels x 0.
    auto const rows = per == 0 ? py::ssize_t{0} : static_cast<py::ssize_t>(d_.channels.size());
    return arrayOf<uint16_t>(d_.samples.data(), {rows, per});
  }
  // Does not ask for samplesPerChannel(), so it still works when the samples cannot be split into
  // equal rows.
  py::array_t<uint16_t> rawSamples() const {
    return arrayOf<uint16_t>(d_.samples.data(), {static_cast<py::ssize_t>(d_.samples.size())});
  }
  // Builds a new dict on each call, so changing it in Python leaves the fragment as it was.
  py::object metadata() const {
    if (!d_.metadata) return py::none();
    auto const& m = *d_.metadata;
    py::dict out;
    out["serial_number"] = m.serial_number;
    // Passed as bytes so that no text decoding is attempted, which could fail on a value that is
    // not valid UTF-8.
    out["roc_firmware"] = py::bytes(m.roc_firmware);
    out["amc_firmware"] = py::bytes(m.amc_firmware);
    out["v17xx_model"] = m.v17xx_model;
    out["sample_bits"] = m.sample_bits;
    out["sample_rate_MHz"] = m.sample_rate_MHz;
    out["record_length"] = m.record_length;
    out["post_trigger"] = m.post_trigger;
    return std::move(out);
  }

 private:
  DigitizerData d_;
};

class PyTrigger : public PyFragment {
 public:
  // Decodes frag() and not f, which the base has already moved from.
  explicit PyTrigger(artdaq::Fragment f) : PyFragment(std::move(f)), t_(decodeTrigger(frag())) {}
  TriggerData const& t() const { return t_; }
  // Gives None when the fragment carries no metadata, otherwise a new dict for each call.
  py::object metadata() const {
    if (!t_.metadata) return py::none();
    auto const& m = *t_.metadata;
    py::dict out;
    out["trigger_time_sec"] = m.trigger_time_sec;
    out["trigger_time_usec"] = m.trigger_time_usec;
    out["serial"] = m.serial;
    out["firmware_version"] = m.firmware_version;
    out["threshold"] = m.threshold;
    return std::move(out);
  }

 private:
  TriggerData t_;
};

class PyTdc : public PyFragment {
 public:
  using PyFragment::PyFragment;
  py::array_t<uint32_t> words() const {
    // Views each 64-bit payload word as two 32-bit words in memory order, hence the factor 2: a
    // payload of 3 words gives 6 entries. On a little-endian machine the low half comes first.
    return arrayOf<uint32_t>(reinterpret_cast<uint32_t const*>(frag().dataBegin()),
                             {static_cast<py::ssize_t>(frag().dataSize() * 2)});
  }
};

// One event: its numbers and the file it is read from (kept open while the
// event lives). The trigger record is read on first use.
class PyEvent {
 public:
  PyEvent(std::shared_ptr<DataFile> file, EventRef ref, std::string triggerLabel)
      : file_(std::move(file)), ref_(ref), triggerLabel_(std::move(triggerLabel)) {}
  EventRef const& ref() const { return ref_; }
  std::string const& triggerLabel() const { return triggerLabel_; }

  // Not const, since the first call fills the cache. The flag is kept apart from the optional so
  // that "no trigger in this event" is remembered too and the file is not asked again.
  std::optional<TriggerData> const& trigger() {
    if (!triggerRead_) {
      trigger_ = file_->trigger(ref_, triggerLabel_, "V1495");
      // Set after the read has succeeded: if the read throws, the next access tries again instead
      // of reporting a missing trigger.
      triggerRead_ = true;
    }
    return trigger_;
  }

  // Asks the file anew on every call and caches nothing, so two calls return separate objects. An
  // empty process leaves the choice of process to the reader.
  py::list fragments(std::string const& label, std::string const& instance,
                     std::string const& process) {
    std::vector<artdaq::Fragment> frags = file_->fragments(ref_, label, instance, process);
    // Compression is a property of the stored product, so it is looked up once and applied to all
    // of its fragments.
    bool const compressed = isCompressed(label, instance, process);
    py::list out;
    for (auto& f : frags) out.append(wrap(std::move(f), instance, compressed));
    return out;
  }

  std::vector<ProductInfo> products() { return file_->productsOf(ref_); }

 private:
  bool isCompressed(std::string const& label, std::string const& instance,
                    std::string const& process) {
    // The same label, instance and process as in the fragment read, so both refer to the same
    // product. If no product is found, it counts as not compressed.
    auto const p = file_->product(ref_, label, instance, process);
    return p && p->type == kCompressedType;
  }
  // Picks the Python class from the instance name. Compression is tested first, so a compressed
  // product becomes a DigitizerFragment whatever its instance is called; an unknown instance falls
  // through to the plain Fragment. The unique_ptr hands ownership to the Python object.
  static py::object wrap(artdaq::Fragment f, std::string const& instance, bool compressed) {
    if (compressed || instance == "V1720" || instance == "V1724")
      return py::cast(std::make_unique<PyDigitizer>(std::move(f)));
    if (instance == "V1495") return py::cast(std::make_unique<PyTrigger>(std::move(f)));
    if (instance == "V1190") return py::cast(std::make_unique<PyTdc>(std::move(f)));
    return py::cast(std::make_unique<PyFragment>(std::move(f)));
  }

  // Shared with the iterator and possibly the DataFile object, so closing the latter does not cut
  // off events already handed out.
  std::shared_ptr<DataFile> file_;
  EventRef ref_;
  std::string triggerLabel_;
  bool triggerRead_ = false;
  std::optional<TriggerData> trigger_;
};

// A walk through the events of a file, on a reader of its own so that walks
// do not disturb each other.
class PyEventIterator {
 public:
  PyEventIterator(std::shared_ptr<DataFile> file, std::string triggerLabel)
      : file_(std::move(file)), triggerLabel_(std::move(triggerLabel)) {}
  PyEvent next() {
    EventRef ref;
    if (!file_ || !file_->nextEvent(ref)) {
      // Dropping the file at the end frees it early and makes later calls raise StopIteration
      // again without touching the reader.
      file_.reset();
      throw py::stop_iteration();
    }
    // The event shares this walk's file, so it can still read its products after the iterator is
    // gone.
    return PyEvent(file_, ref, triggerLabel_);
  }

 private:
  std::shared_ptr<DataFile> file_;
  std::string triggerLabel_;
};

class PyDataFile {
 public:
  // tableFile: a code table for products without a recorded one ("": none).
  PyDataFile(std::string path, std::string triggerLabel, std::string tableFile)
      : path_(std::move(path)),
        triggerLabel_(std::move(triggerLabel)),
        tableFile_(std::move(tableFile)),
        file_(open()) {}
  // The members that need the open file go through here, so after close() they raise FileClosed
  // instead of following a null pointer.
  DataFile& file() const {
    if (!file_) throw cet::exception("FileClosed") << "the data file was closed";
    return *file_;
  }
  // The first walk uses the file opened by the constructor, later ones open
  // it again.
  PyEventIterator events() {
    // Called for its check alone: without it, a later walk would quietly reopen a file that the
    // user has closed.
    file();
    // A DataFile that has been walked is no longer at its start, so a later walk gets a fresh one.
    // Nested loops over the same object work for that reason: the inner loop does not advance the
    // outer one.
    std::shared_ptr<DataFile> walk = walked_ ? open() : file_;
    walked_ = true;
    return PyEventIterator(walk, triggerLabel_);
  }
  // Drops this object's reference only. The underlying file stays open while an iterator or event
  // still shares it, and a second close() does nothing.
  void close() { file_.reset(); }

 private:
  std::shared_ptr<DataFile> open() const {
    // An empty table path selects the constructor without a code table.
    return tableFile_.empty() ? std::make_shared<DataFile>(path_)
                              : std::make_shared<DataFile>(path_, tableFile_);
  }

  std::string path_;
  std::string triggerLabel_;
  std::string tableFile_;
  // Must stay declared after path_ and tableFile_: the constructor initializes it with open(),
  // which reads both.
  std::shared_ptr<DataFile> file_;
  bool walked_ = false;
};

// A path from any path-like object (str, bytes, pathlib.Path); what names it
// in the error for a path holding a NUL character.
std::string pathOf(py::object const& path, char const* what) {
  // os.fspath raises TypeError for objects that are not paths; a str is then converted as UTF-8,
  // while bytes are taken as they are.
  auto const p = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  // An interface that takes C strings would stop at the NUL and could open a different, shorter
  // path. The error is a Python ValueError.
  if (p.find('\0') != std::string::npos)
    throw py::value_error(std::string(what) + " may not hold a NUL character");
  return p;
}

std::string productRepr(ProductInfo const& p) {
  return "Product(type='" + p.type + "', label='" + p.label + "', instance='" + p.instance +
         "', process='" + p.process + "')";
}

void defineFragments(py::module_& m) {
  // Registered before the decoded classes, because pybind11 needs a base to be known when a class
  // derived from it is defined.
  py::class_<PyFragment>(m, "Fragment", "One fragment: its artdaq header and payload words.")
      .def_property_readonly("sequence_id",
                             [](PyFragment const& f) { return f.frag().sequenceID(); })
      .def_property_readonly("fragment_id",
                             [](PyFragment const& f) { return f.frag().fragmentID(); })
      .def_property_readonly("type", [](PyFragment const& f) { return f.frag().type(); })
      .def_property_readonly("timestamp", [](PyFragment const& f) { return f.frag().timestamp(); })
      .def_property_readonly("payload", &PyFragment::payload,
                             "The payload as a numpy uint64 array (a copy).");

  // Naming PyFragment as the base gives this class sequence_id, payload and the other Fragment
  // properties as well. The lambdas return by value, so Python gets copies; "samples" and
  // "raw_samples" copy the whole array on each access, which is worth avoiding inside a loop.
  py::class_<PyDigitizer, PyFragment>(m, "DigitizerFragment",
                                      "A V1720/V1724 digitizer fragment, decoded.")
      .def_property_readonly("event_size", [](PyDigitizer const& f) { return f.d().event_size; })
      .def_property_readonly("board_id", [](PyDigitizer const& f) { return f.d().board_id; })
      .def_property_readonly("event_counter",
                             [](PyDigitizer const& f) { return f.d().event_counter; })
      .def_property_readonly("channel_mask",
                             [](PyDigitizer const& f) { return f.d().channel_mask; })
      .def_property_readonly("pattern", [](PyDigitizer const& f) { return f.d().pattern; })
      .def_property_readonly("trigger_time_tag",
                             [](PyDigitizer const& f) { return f.d().trigger_time_tag; })
      .def_property_readonly(
          "channels", [](PyDigitizer const& f) { return f.d().channels; },
          "The enabled channels: the rows of samples.")
      .def_property_readonly("samples", &PyDigitizer::samples,
                             "numpy uint16 array, enabled channels x samples per channel. "
                             "Raises tarndaq.Error when the samples do not split evenly over "
                             "the enabled channels (raw_samples holds them all).")
      .def_property_readonly("raw_samples", &PyDigitizer::rawSamples,
                             "Every sample of the event in fragment order, numpy uint16.")
      .def_property_readonly("metadata", &PyDigitizer::metadata,
                             "The board's configuration record as a dict, or None.");

  // The values come from the record decoded in the constructor, so reading a property does not go
  // back to the file.
  py::class_<PyTrigger, PyFragment>(m, "TriggerFragment", "A V1495 trigger fragment, decoded.")
      .def_property_readonly("run_number", [](PyTrigger const& f) { return f.t().run_number; })
      .def_property_readonly("trigger_type", [](PyTrigger const& f) { return f.t().trigger_type; })
      .def_property_readonly("trigger_counter",
                             [](PyTrigger const& f) { return f.t().trigger_counter; })
      .def_property_readonly("gps_coarse", [](PyTrigger const& f) { return f.t().gps_coarse; })
      .def_property_readonly("gps_fine", [](PyTrigger const& f) { return f.t().gps_fine; })
      .def_property_readonly("gps_pps", [](PyTrigger const& f) { return f.t().gps_pps; })
      .def_property_readonly(
          "time", [](PyTrigger const& f) { return f.t().gpsSeconds(); },
          "GPS time in seconds: gps_coarse + gps_fine * 20 ns.")
      .def_property_readonly("trigger_pattern",
                             [](PyTrigger const& f) { return f.t().trigger_pattern; })
      .def_property_readonly("status_register",
                             [](PyTrigger const& f) { return f.t().status_register; })
      .def_property_readonly("trigger_mask", [](PyTrigger const& f) { return f.t().trigger_mask; })
      .def_property_readonly("majority_setup",
                             [](PyTrigger const& f) { return f.t().majority_setup; })
      .def_property_readonly("total_inhibit_time_us",
                             [](PyTrigger const& f) { return f.t().total_inhibit_time_us; })
      .def_property_readonly("incremental_inhibit_time_20ns",
                             [](PyTrigger const& f) { return f.t().incremental_inhibit_time_20ns; })
      .def_property_readonly("live_time_20ns",
                             [](PyTrigger const& f) { return f.t().live_time_20ns; })
      .def_property_readonly("metadata", &PyTrigger::metadata,
                             "The readout time and board record as a dict, or None.");

  // "words" and the inherited "payload" show the same data, as 32-bit and as 64-bit numbers.
  py::class_<PyTdc, PyFragment>(m, "TdcFragment", "A V1190 TDC fragment.")
      .def_property_readonly("words", &PyTdc::words, "The 32-bit TDC words, numpy uint32.");
}

// Applies field to the event's trigger record, or gives None when there is none. The field is a
// plain function pointer, so the lambdas passed in must not capture anything. The event is not
// const because the first access reads and caches the record.
py::object optionalTrigger(PyEvent& e, py::object (*field)(TriggerData const&)) {
  auto const& t = e.trigger();
  return t ? field(*t) : py::none();
}

void defineFile(py::module_& m) {
  py::class_<ProductInfo>(m, "Product", "A product stored in a data file.")
      .def_readonly("type", &ProductInfo::type)
      .def_readonly("label", &ProductInfo::label)
      .def_readonly("instance", &ProductInfo::instance)
      .def_readonly("process", &ProductInfo::process)
      .def("__repr__", &productRepr);

  // The run, subrun and event numbers come from the stored reference and need no file access.
  // "trigger_type" and "time" share one cached trigger record, so asking for both reads it once.
  py::class_<PyEvent>(m, "Event", "One event of a data file.")
      .def_property_readonly("run", [](PyEvent const& e) { return e.ref().run; })
      .def_property_readonly("subrun", [](PyEvent const& e) { return e.ref().subrun; })
      .def_property_readonly("event", [](PyEvent const& e) { return e.ref().event; })
      .def_property_readonly(
          "trigger_type",
          [](PyEvent& e) {
            // The explicit return type is needed: the function pointer expects py::object, while
            // the lambda would otherwise return py::int_.
            return optionalTrigger(
                e, [](TriggerData const& t) -> py::object { return py::int_(t.trigger_type); });
          },
          "The V1495 trigger type (0-15), None without a V1495 fragment.")
      .def_property_readonly(
          "time",
          [](PyEvent& e) {
            return optionalTrigger(
                e, [](TriggerData const& t) -> py::object { return py::float_(t.gpsSeconds()); });
          },
          "The V1495 GPS time in seconds, None without a V1495 fragment.")
      .def_property_readonly(
          "trigger",
          [](PyEvent& e) -> py::object {
            // Tested first so that an event without a trigger gives None instead of an index error
            // on an empty list.
            if (!e.trigger()) return py::none();
            // Takes the first V1495 fragment and builds a new object for each access; keep it in a
            // variable when several fields are wanted.
            return e.fragments(e.triggerLabel(), "V1495", "")[0];
          },
          "The V1495 TriggerFragment, None without one.")
      .def("fragments", &PyEvent::fragments, py::arg("label"), py::arg("instance"),
           py::arg("process") = "",
           "The fragments of the product (label, instance) of this event, from the latest "
           "process that made one unless process is given; compressed products are "
           "decompressed with the code table recorded in the file.")
      .def("products", &PyEvent::products, "The products stored for this event.")
      .def("__repr__", [](PyEvent const& e) {
        // Uses the event numbers alone, so printing an event does not read the trigger.
        return "Event(run=" + std::to_string(e.ref().run) +
               ", subrun=" + std::to_string(e.ref().subrun) +
               ", event=" + std::to_string(e.ref().event) + ")";
      });

  // "__iter__" returns a reference to an object Python already holds; pybind11 recognizes its
  // address and gives back that same object, not a copy, so iter(it) continues the same walk.
  py::class_<PyEventIterator>(m, "EventIterator")
      .def("__iter__", [](PyEventIterator& it) -> PyEventIterator& { return it; })
      .def("__next__", &PyEventIterator::next);

  // "__iter__" returns a new iterator for every loop, so the object can be walked repeatedly.
  // "__exit__" closes the file and returns None, which lets an exception from the with block
  // propagate.
  py::class_<PyDataFile>(m, "DataFile", "A data file written by the framework, read-only.")
      .def(py::init([](py::object const& path, std::string label, py::object const& table) {
             // None becomes the empty string, which PyDataFile takes as "no table file"; passing
             // an empty string has the same effect.
             std::string const t = table.is_none() ? "" : pathOf(table, "a table file path");
             return std::make_unique<PyDataFile>(pathOf(path, "a data file path"), std::move(label),
                                                 t);
           }),
           py::arg("path"), py::arg("trigger_label") = "daq", py::arg("table_file") = py::none(),
           "Opens and checks the file; trigger_label is the label of the V1495 product that "
           "gives each event's trigger type and time. table_file names a code table file for "
           "compressed products written before tables were recorded in data files; a "
           "product coded with another table raises tarndaq.Error (CodeTableMismatch).")
      .def_property_readonly("path", [](PyDataFile const& f) { return f.file().path(); })
      .def("__len__", [](PyDataFile const& f) { return f.file().eventCount(); })
      .def("__iter__", &PyDataFile::events)
      .def(
          "products", [](PyDataFile const& f) { return f.file().products(); },
          "The file's product list.")
      .def(
          "digitizer_label",
          [](PyDataFile const& f, std::string const& instance) {
            // Goes through file(), so it raises FileClosed after close() like the other queries.
            return f.file().digitizerLabel(instance);
          },
          py::arg("instance") = "V1720",
          "The label of the fragments of instance: 'daq' when the file has raw ones, else "
          "the one label that has them.")
      .def("close", &PyDataFile::close)
      .def("__enter__", [](PyDataFile& f) -> PyDataFile& { return f; })
      .def("__exit__", [](PyDataFile& f, py::args) { f.close(); });
}

}  // namespace

PYBIND11_MODULE(tarndaq, m) {
  m.doc() = "Reading tarndaq data files: events, fragments and digitizer samples.";
  // Static because the translator below must be a lambda without captures and still has to reach
  // the exception type when an error occurs, long after this function has returned.
  static py::exception<cet::exception> error(m, "Error", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Anything other than a cet::exception leaves this lambda again, and pybind11 passes it on
      // to the other translators; that keeps StopIteration and ValueError intact.
      if (p) std::rethrow_exception(p);
    } catch (cet::exception const& e) {
      // The instance is created by hand, rather than by setting the error from a message, so that
      // the category can be attached before Python sees it.
      py::object instance = py::handle(error.ptr())(e.what());
      instance.attr("category") = e.category();
      PyErr_SetObject(error.ptr(), instance.ptr());
    }
  });
  defineFragments(m);
  defineFile(m);
}
