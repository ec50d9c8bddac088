// The histogram files that the live display's file browser shows: the page
// /browse of the display opens JSROOT's own hierarchy browser on each of them,
// and JSROOT reads them with HTTP range requests from /files/INDEX/NAME. Only
// files registered here by the program are served (its histogram file, a file
// the user named); a request names a file by its index, never by a path.
#ifndef ROOT_DisplayFiles
#define ROOT_DisplayFiles

#include <string>
#include <vector>

namespace tarn::rootlayer {

// At most this many files are served.
constexpr int kMaxBrowsedFiles = 64;

// Adds `path` (made absolute, so that a later change of directory does not
// change which file it names) to the served files and returns its index; a
// path added before keeps its index. The file need not exist yet (a job's
// histogram file is written at its end). Returns -1, with an error on standard
// error, for an empty path or when kMaxBrowsedFiles are already served. Never
// throws.
int browseFile(std::string const& path);

// The absolute paths served, by index. Never throws.
std::vector<std::string> browsedFiles();

// The address of the file browser page ("http://HOST:PORT/browse"), or ""
// while the display is not running. Never throws.
std::string fileBrowserAddress();

}  // namespace tarn::rootlayer

#endif
