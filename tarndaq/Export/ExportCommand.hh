// The command line of tarndaq-export:
//   tarndaq-export file.art out.h5 [--label L] [--instance I]... [--trigger-label L]
//                  [--table-file T]
// -h/--help prints the usage with the layout of the HDF5 file.
#ifndef tarndaq_Export_ExportCommand_hh
#define tarndaq_Export_ExportCommand_hh

#include <iosfwd>
#include <string>
#include <vector>

namespace tarn {

// Runs the command on args (without the program name): the summary goes to
// out, errors to err. Returns the exit status: 0 done (or help), 1 the export
// failed, 2 the command line is wrong. Throws nothing.
int exportCommand(std::vector<std::string> const& args, std::ostream& out, std::ostream& err);

}  // namespace tarn

#endif
