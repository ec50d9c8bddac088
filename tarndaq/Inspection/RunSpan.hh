// runspan: reports the first and the last event stored in an art data file,
// read from the file's index of runs, subruns and events (the tree "MetaData",
// branch "FileIndex"); the events themselves are never read.
//
// With exactly one argument, the file's path, it writes to `out` two lines
// "run<TAB>subrun<TAB>event" in decimal: the lowest and the highest event of
// the file in (run, subrun, event) order (the same line twice for a file of one
// event), and returns 0. When it cannot answer (no such path, no "MetaData"
// tree, not exactly one index entry, nothing read, an empty index, no event in
// the index) it writes the one line "empty<TAB>empty<TAB>empty" and returns -1.
// With another number of arguments it writes nothing and returns -1.
// Errors met while opening an unreadable file are reported on standard error.
#ifndef tarndaq_Inspection_RunSpan_hh
#define tarndaq_Inspection_RunSpan_hh

#include <iosfwd>
#include <string>
#include <vector>

namespace tarn {

// args: the program's arguments without the program name.
int runspan(std::vector<std::string> const& args, std::ostream& out);

}  // namespace tarn

#endif
