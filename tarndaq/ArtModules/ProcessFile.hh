// One text file shared by every writer of the process: the first time the
// process opens the file it is truncated, every later open appends. Writers
// are serialised and each write is one whole text, so the lines of two
// writers never interleave. Used by TarnCompression's record file, which all
// compressors of a job fill together.
#ifndef tarndaq_ArtModules_ProcessFile_hh
#define tarndaq_ArtModules_ProcessFile_hh

#include <string>

namespace tarn {

enum class ProcessFileWrite { ok, open_failed, write_failed };

// Adds text to the file name (truncating it first when this is the process's
// first successful open of name). Throws nothing: the outcome says whether
// the file could not be opened (nothing written; the next call truncates
// again) or not be written in full.
ProcessFileWrite appendToProcessFile(std::string const& name, std::string const& text);

}  // namespace tarn

#endif
