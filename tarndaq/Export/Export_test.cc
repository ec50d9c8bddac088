// exportToHdf5 on data files written here, read back with HDF5's C API: the
// event columns (with and without a trigger record), boards missing from
// some events, the attributes, and the refusals that leave nothing behind.
#include "tarndaq/Export/Hdf5Export.hh"

#include "tarndaq/DataAccess/DataFileFixtures_test.hh"

#include "cetlib/exception.h"
#include "tarndaq/DataAccess/DataFile.hh"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tarn {
namespace {

using namespace data::fixtures;
std::string const kFrags = data::kFragmentsType;

// A dataset read whole: its dimensions and its values as T.
template <class T>
struct Read {
  // One entry per dimension, slowest first, so a samples dataset gives fragments, channels,
  // samples.
  std::vector<hsize_t> dims;
  std::vector<T> values;
};

// HDF5 converts the stored values to type while reading, so type must be the native type that
// matches T; a mismatch would fill the values with wrong bytes.
template <class T>
Read<T> readDataset(std::string const& file, std::string const& name, hid_t type) {
  Read<T> r;
  hid_t const f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_GE(f, 0) << file;
  hid_t const d = H5Dopen2(f, name.c_str(), H5P_DEFAULT);
  EXPECT_GE(d, 0) << name;
  // EXPECT_GE does not end the function, so a dataset that could not be opened is skipped here and
  // the caller gets an empty Read.
  if (d >= 0) {
    hid_t const space = H5Dget_space(d);
    // The extent call below writes one entry per dimension into dims, so it needs its full length
    // beforehand.
    r.dims.resize(H5Sget_simple_extent_ndims(space));
    H5Sget_simple_extent_dims(space, r.dims.data(), nullptr);
    hsize_t n = 1;
    for (auto x : r.dims) n *= x;
    r.values.resize(n);
    // A dataset without elements leaves values empty, and there is nothing to read into.
    if (n > 0) {
      EXPECT_GE(H5Dread(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, r.values.data()), 0);
    }
    H5Sclose(space);
    H5Dclose(d);
  }
  H5Fclose(f);
  return r;
}

int64_t readIntAttribute(std::string const& file, std::string const& object,
                         std::string const& name) {
  hid_t const f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  hid_t const a = H5Aopen_by_name(f, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
  // Stays -1 when the read fails, a value that no caller here expects, so the caller's comparison
  // fails too.
  int64_t v = -1;
  EXPECT_GE(H5Aread(a, H5T_NATIVE_INT64, &v), 0) << object << " " << name;
  H5Aclose(a);
  H5Fclose(f);
  return v;
}

// Three events: board 0 in each, board 1 (2 channels) in the first and last,
// a trigger record in all but the second.
void writeThreeEvents(std::string const& path) {
  // The products are registered with the file before the first event, and each event then lists
  // the ones it holds.
  FileMaker m(path, {"Sim"});
  auto const adc = m.product(kFrags, "daq", "V1720", "Sim");
  auto const trg = m.product(kFrags, "daq", "V1495", "Sim");
  for (uint32_t e = 1; e <= 3; ++e) {
    // Mask 0x03 enables two channels, so the four samples are two per channel. The first sample is
    // the event number, which shows in the output which event a row came from.
    Fragments frags{digitizer(0, e, {uint16_t(e), 2, 3, 4}, 0x03, 100)};
    // Mask 0x81 enables channels 0 and 7, so six samples make three per channel. The third one is
    // 7 in event 1 and 21 in event 3.
    if (e != 2) frags.push_back(digitizer(1, e, {9, 8, uint16_t(7 * e), 6, 5, 4}, 0x81));
    std::vector<art::DataFileWriter::StoredProduct> products{{adc, bytesOf(std::move(frags))}};
    // Trigger type e + 2 and counter 10 * e give 3 and 10 for event 1, and 5 and 30 for event 3;
    // the GPS time is 50 s and 5 ticks in both.
    if (e != 2) products.push_back({trg, bytesOf(Fragments{trigger(e + 2, 10 * e, 50, 5)})});
    m.w.writeEvent(art::EventID(3, 2, e), products);
  }
  m.w.close();
}

TEST(Hdf5Export, WritesEventColumnsAndOneDatasetPerBoard) {
  Scratch s;
  std::string const in = s.file("in.art"), out = s.file("out.h5");
  writeThreeEvents(in);
  // No instances and no label are given, so the export has to find V1720 and its label "daq" by
  // itself.
  ExportSummary const sum = exportToHdf5({in, out, {}, "", "daq"});
  EXPECT_EQ(sum.events, 3u);
  // Three fragments of board 0 and two of board 1.
  EXPECT_EQ(sum.fragments, 5u);
  EXPECT_EQ(sum.boards, 2u);
  EXPECT_EQ(sum.sources, std::vector<std::string>{"V1720 from daq"});

  EXPECT_EQ(readDataset<uint32_t>(out, "/events/event", H5T_NATIVE_UINT32).values,
            (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(readDataset<uint32_t>(out, "/events/run", H5T_NATIVE_UINT32).values,
            (std::vector<uint32_t>{3, 3, 3}));
  // The second event has no trigger record but keeps its row, with -1 here, 0 as the counter and
  // NaN as the time.
  EXPECT_EQ(readDataset<int16_t>(out, "/events/trigger_type", H5T_NATIVE_INT16).values,
            (std::vector<int16_t>{3, -1, 5}));
  EXPECT_EQ(readDataset<uint32_t>(out, "/events/trigger_counter", H5T_NATIVE_UINT32).values,
            (std::vector<uint32_t>{10, 0, 30}));
  auto const time = readDataset<double>(out, "/events/time", H5T_NATIVE_DOUBLE).values;
  ASSERT_EQ(time.size(), 3u);
  EXPECT_DOUBLE_EQ(time[0], 50 + 5 / 50e6);
  // NaN compares unequal to itself, so it needs isnan and not an equality check.
  EXPECT_TRUE(std::isnan(time[1]));

  auto const b0 =
      readDataset<uint16_t>(out, "/waveforms/V1720/board_00/samples", H5T_NATIVE_UINT16);
  // Three fragments of two channels with two samples each.
  EXPECT_EQ(b0.dims, (std::vector<hsize_t>{3, 2, 2}));
  EXPECT_EQ(b0.values, (std::vector<uint16_t>{1, 2, 3, 4, 2, 2, 3, 4, 3, 2, 3, 4}));
  auto const b1 =
      readDataset<uint16_t>(out, "/waveforms/V1720/board_01/samples", H5T_NATIVE_UINT16);
  // Board 1 has two rows and not three: the event without it leaves no filler row.
  EXPECT_EQ(b1.dims, (std::vector<hsize_t>{2, 2, 3}));
  EXPECT_EQ(b1.values, (std::vector<uint16_t>{9, 8, 7, 6, 5, 4, 9, 8, 21, 6, 5, 4}));
  // Rows 0 and 2 of /events are events 1 and 3, which links the two rows of board 1 to their
  // events.
  EXPECT_EQ(
      readDataset<uint64_t>(out, "/waveforms/V1720/board_01/event_index", H5T_NATIVE_UINT64).values,
      (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(readDataset<uint32_t>(out, "/waveforms/V1720/board_01/event_counter", H5T_NATIVE_UINT32)
                .values,
            (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(readIntAttribute(out, "/waveforms/V1720/board_00", "serial_number"), 100);
  EXPECT_EQ(readIntAttribute(out, "/waveforms/V1720/board_01", "board_id"), 1);
  EXPECT_EQ(readIntAttribute(out, "/", "events"), 3);
}

// Each file below has one property that stops the export, and an older file at the output path
// must survive every refusal.
TEST(Hdf5Export, RefusesWhatItCannotWriteFaithfullyAndLeavesNothing) {
  Scratch s;
  std::string const changing = s.file("changing.art"), twice = s.file("twice.art"),
                    none = s.file("none.art");
  {
    FileMaker m(changing, {"P"});
    auto const adc = m.product(kFrags, "daq", "V1720", "P");
    m.w.writeEvent(art::EventID(3, 2, 1),
                   {{adc, bytesOf(Fragments{digitizer(0, 1, {1, 2, 3, 4}, 0x03)})}});
    // Mask 0x0F splits the same four samples into four channels of one, where the first event had
    // two channels of two. The refusal thus comes after a row has already been accepted.
    m.w.writeEvent(art::EventID(3, 2, 2),
                   {{adc, bytesOf(Fragments{digitizer(0, 2, {1, 2, 3, 4}, 0x0F)})}});
    m.w.close();
  }
  {
    FileMaker m(twice, {"P"});
    auto const adc = m.product(kFrags, "daq", "V1720", "P");
    // Board 4 appears twice within a single event.
    m.w.writeEvent(
        art::EventID(3, 2, 1),
        {{adc, bytesOf(Fragments{digitizer(4, 1, {1, 2}, 0x01), digitizer(4, 1, {1, 2}, 0x01)})}});
    m.w.close();
  }
  {
    // A file with trigger fragments only, so there is no digitizer instance to pick.
    FileMaker m(none, {"P"});
    auto const trg = m.product(kFrags, "daq", "V1495", "P");
    m.w.writeEvent(art::EventID(3, 2, 1), {{trg, bytesOf(Fragments{trigger(2, 1, 0, 0)})}});
    m.w.close();
  }
  std::string const out = s.file("out.h5");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // first case runs.
  std::ofstream(out) << "kept";
  // Only the two "ExportError" cases get as far as creating the ".part" file; the others are
  // refused while the options are checked, the data file is opened or the products are looked up.
  struct Case {
    ExportOptions options;
    char const* category;
  } const cases[] = {{{changing, out, {}, "", "daq"}, "ExportError"},
                     {{twice, out, {}, "", "daq"}, "ExportError"},
                     {{none, out, {}, "", "daq"}, "ProductNotFound"},
                     {{changing, out, {"V1724"}, "", "daq"}, "ProductNotFound"},
                     {{changing, out, {}, "other", "daq"}, "ProductNotFound"},
                     {{changing, changing, {}, "", "daq"}, "UsageError"},
                     {{s.file("missing.art"), out, {}, "", "daq"}, "FileOpenError"}};
  for (auto const& c : cases) {
    EXPECT_EQ(categoryOf([&] { exportToHdf5(c.options); }), c.category) << c.options.input;
    EXPECT_FALSE(fs::exists(out + ".part")) << c.options.input;
    std::ifstream in(out);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "kept") << c.options.input;
  }
  // The case that named the data file as its own output must not have emptied it.
  EXPECT_GT(fs::file_size(changing), 0u);
}

}  // namespace
}  // namespace tarn
