// Writing the digitizer waveforms and the event numbers of a data file into
// an HDF5 file, laid out for analysis code (numpy/h5py, pandas, ROOT's RDF,
// MATLAB, Julia):
//
//   /events/run, subrun, event   uint32 [E]   one row per event, in file order
//   /events/trigger_type         int16  [E]   V1495 trigger type, -1 without a V1495 fragment
//   /events/trigger_counter      uint32 [E]   V1495 trigger counter (0 without)
//   /events/gps_coarse, gps_fine uint32 [E]   V1495 GPS seconds and 20 ns ticks (0 without)
//   /events/time                 float64 [E]  gps_coarse + gps_fine * 20 ns (NaN without)
//   /waveforms/<instance>/board_<NN>/samples           uint16 [F, channels, samples]
//   /waveforms/<instance>/board_<NN>/event_index       uint64 [F]  row of /events of each fragment
//   /waveforms/<instance>/board_<NN>/event_counter     uint32 [F]  the board's event counter
//   /waveforms/<instance>/board_<NN>/trigger_time_tag  uint32 [F]  the board's trigger time tag
//
// One 3-D dataset per board rather than a group per event: a board's window
// has the same shape in every event, so the samples of a whole file are one
// array that slices by event, channel and time (samples[:, 3, :] is channel
// 3 of every event), and a chunk of one event keeps reading one event
// cheap. event_index links a board's rows to /events, so that a board
// missing from some events needs no filler. Board groups carry the attributes
// board_id, channels (the enabled channels, the rows of the second
// dimension), label, instance and, from the first fragment's metadata,
// serial_number, sample_bits, sample_rate_MHz, record_length and
// post_trigger; the root carries source (the data file) and events.
//
// The file is written as "<out>.part" and renamed to <out> once complete, so
// that a file at <out> is always whole.
#ifndef tarndaq_Export_Hdf5Export_hh
#define tarndaq_Export_Hdf5Export_hh

#include <cstddef>
#include <string>
#include <vector>

namespace tarn {

struct ExportOptions {
  std::string input;
  std::string output;
  // Digitizer instances to export; empty: V1720 and V1724, those the file has.
  std::vector<std::string> instances;
  // Module label of the fragments; empty: per instance, DataFile::digitizerLabel.
  std::string label;
  // Module label of the V1495 product that gives the trigger columns.
  std::string triggerLabel = "daq";
  // A code table file for compressed products written before tables were
  // recorded in data files (tarn::data::Decompressor); empty: none.
  std::string tableFile;
};

struct ExportSummary {
  std::size_t events = 0;
  std::size_t fragments = 0;
  std::size_t boards = 0;
  // "V1720 from huffV1720", one per instance exported.
  std::vector<std::string> sources;
};

// Exports the input as described above. Throws cet::exception: "UsageError"
// when the output is the input, "ProductNotFound" when the file has none of
// the requested digitizer fragments, "ExportError" when a board changes its
// channels or window length within the file or appears twice in an event,
// "HDF5Error" when the output cannot be written, and the errors of
// tarn::data::DataFile for a file that cannot be read. A failure removes the
// ".part" file and leaves a file already at the output path as it was.
ExportSummary exportToHdf5(ExportOptions const& options);

}  // namespace tarn

#endif
