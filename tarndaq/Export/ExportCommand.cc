/*
 * Turns command line words into ExportOptions, runs the export and reports the result as text and
 * an exit status. parse only collects values and the first error it meets; it touches no file and
 * prints nothing. exportCommand then picks one of three ways out: help, a wrong command line, or
 * the export itself, whose exceptions become a message on err. Whether the files and products
 * exist is found out by exportToHdf5, so a mistyped label ends with status 1 and not 2.
 */
#include "tarndaq/Export/ExportCommand.hh"

#include "cetlib/exception.h"
#include "tarndaq/Export/Hdf5Export.hh"

#include <exception>
#include <ostream>

namespace tarn {
namespace {

char const* const kUsage =
    R"(usage: tarndaq-export file.art out.h5 [--label L] [--instance I]... [--trigger-label L]
                      [--table-file T]

Writes the digitizer waveforms and the event numbers of a data file into an
HDF5 file. Compressed digitizer products are decompressed with the code table
recorded in the data file.

  --label L          module label of the digitizer fragments (default: "daq"
                     when the file has raw fragments, else the one label that
                     has fragments of the instance)
  --instance I       digitizer instance to export, V1720 or V1724; may be
                     repeated (default: each of the two that the file has)
  --trigger-label L  module label of the V1495 fragments (default: "daq")
  --table-file T     code table file for compressed products written before
                     tables were recorded in data files (a product coded
                     with another table stops the export)
  -h, --help         this text

Layout of out.h5 (E events, F fragments of a board):
  /events/run, subrun, event      uint32 [E]   in the order of the data file
  /events/trigger_type            int16  [E]   V1495 trigger type, -1: no V1495
  /events/trigger_counter         uint32 [E]   V1495 trigger counter
  /events/gps_coarse, gps_fine    uint32 [E]   GPS seconds and 20 ns ticks
  /events/time                    float64 [E]  GPS time in seconds (NaN: no V1495)
  /waveforms/<instance>/board_<NN>/samples           uint16 [F, channels, samples]
  /waveforms/<instance>/board_<NN>/event_index       uint64 [F]  row in /events
  /waveforms/<instance>/board_<NN>/event_counter     uint32 [F]
  /waveforms/<instance>/board_<NN>/trigger_time_tag  uint32 [F]
Board groups have the attributes board_id, channels (the enabled channels:
the rows of the second dimension), label, instance and, when the fragments
carry metadata, serial_number, sample_bits, sample_rate_MHz, record_length
and post_trigger. In Python:
  h = h5py.File("out.h5"); b = h["/waveforms/V1720/board_00"]
  b["samples"][i]                          # channels x samples of its i-th fragment
  h["/events/event"][b["event_index"][i]]  # the event it belongs to

Exit status: 0 written, 1 the export failed (nothing is left at out.h5 but
what was there before), 2 wrong command line.
)";

// The outcome of parse. When help is set or error is not empty, options may be only partly filled
// and must not be used.
struct Parsed {
  ExportOptions options;
  bool help = false;
  std::string error;
};

// Reads the words from left to right and stops at the first help option or error, so "-h --bogus"
// gives the help while "--bogus -h" gives the error.
Parsed parse(std::vector<std::string> const& args) {
  Parsed p;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string const& a = args[i];
    if (a == "-h" || a == "--help") {
      p.help = true;
      return p;
    }
    if (a == "--label" || a == "--instance" || a == "--trigger-label" || a == "--table-file") {
      // The next word is taken as the value whatever it looks like, even with a leading dash; only
      // a missing or empty one is refused.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        p.error = a + " needs a value";
        return p;
      }
      // Moving i on keeps the value from being read again as a file name.
      std::string const& v = args[++i];
      if (a == "--label") p.options.label = v;
      // Instances add up over repeated options, while for the other three the last value wins.
      if (a == "--instance") p.options.instances.push_back(v);
      if (a == "--trigger-label") p.options.triggerLabel = v;
      if (a == "--table-file") p.options.tableFile = v;
    } else if (a.size() > 1 && a[0] == '-') {
      p.error = "unknown option " + a;
      return p;
    } else {
      // A lone "-" ends up here as well, since an option needs at least two characters.
      positional.push_back(a);
    }
  }
  // Counted after the loop because options may stand before, between or after the two names.
  if (positional.size() != 2) {
    p.error = "expected a data file and an output file, got " + std::to_string(positional.size()) +
              " file names";
    return p;
  }
  p.options.input = positional[0];
  p.options.output = positional[1];
  return p;
}

}  // namespace

int exportCommand(std::vector<std::string> const& args, std::ostream& out, std::ostream& err) {
  Parsed const p = parse(args);
  // Help that was asked for is a success and goes to out; the same text after an error goes to
  // err.
  if (p.help) {
    out << kUsage;
    return 0;
  }
  if (!p.error.empty()) {
    err << "tarndaq-export: " << p.error << "\n" << kUsage;
    return 2;
  }
  try {
    ExportSummary const s = exportToHdf5(p.options);
    out << "tarndaq-export: wrote " << s.events << " events and " << s.fragments << " fragments of "
        << s.boards << " boards (";
    // The separator is left out before the first entry, as in "V1720 from daq, V1724 from daq".
    for (std::size_t i = 0; i < s.sources.size(); ++i) out << (i ? ", " : "") << s.sources[i];
    out << ") to " << p.options.output << "\n";
    return 0;
  } catch (cet::exception const& e) {
    err << "tarndaq-export: " << e.what() << "\n";
  } catch (std::exception const& e) {
    err << "tarndaq-export: " << e.what() << "\n";
  }
  // Reached only from the handlers, as a finished export has returned above.
  return 1;
}

}  // namespace tarn
