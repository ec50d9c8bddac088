// Test helper: appends one line to a log file, so that the callbacks of all
// test plug-ins of a job can be checked in the order they happened. An empty
// file name logs nothing.
#ifndef art_test_ArtTestLog_h
#define art_test_ArtTestLog_h

#include <fstream>
#include <string>

namespace arttest {

inline void logLine(std::string const& file, std::string const& line) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

}  // namespace arttest

#endif
