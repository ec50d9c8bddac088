// The program daq_file_check: reads the data files of a DAQ run as one
// stream and checks them against the simulated boards that made them
// (StreamCheck). Usage:
//
//   daq_file_check -c boards.fcl [--run R] [--allow-incomplete] file...
//
// boards.fcl: `generators: [ { generator_type: SimV1720 board_id: 0 ... }, ... ]`,
// the fragment_generator tables of the run's board readers. It prints one
// summary line
//
//   daq_file_check: files F, events N (first to last), incomplete I,
//   fragments compared C, identical D, faults X, missing ID:count ...|none
//
// after the first faults, and exits 0 when the stream is right, 1 when a
// fault was found (an incomplete event is one unless --allow-incomplete) or
// a file could not be read, 2 for a bad command line.
#ifndef tests_daq_DaqFileCheck_hh
#define tests_daq_DaqFileCheck_hh

#include <iosfwd>

namespace tarndaqtest {

// Runs the program; returns its exit status. Throws nothing.
int runDaqFileCheck(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace tarndaqtest

#endif
