// art --browse: shows histogram files in the live display's file browser
// (JSROOT's own browser, page /browse of the display) without running a job.
#ifndef art_Framework_Art_BrowseFiles_h
#define art_Framework_Art_BrowseFiles_h

#include <iosfwd>
#include <string>
#include <vector>

namespace art {

// Starts the display, serves `files` in its file browser, prints
// "browse: http://HOST:PORT/browse" on out and waits until the page's Quit
// (status 0) or an interrupt (status 130). A file that is not in ROOT's file
// format is served with a warning on err (the browser cannot open it).
// Throws cet::exception "FileOpenError" when a file is missing, unreadable or
// not a regular file, and "Display" in batch mode or when the display cannot
// start (the reason included).
int browseFiles(std::vector<std::string> const& files, std::ostream& out, std::ostream& err);

}  // namespace art

#endif
