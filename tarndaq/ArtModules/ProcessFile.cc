// appendToProcessFile: the names opened so far, under one mutex.
#include "tarndaq/ArtModules/ProcessFile.hh"

#include <fstream>
#include <mutex>
#include <set>

namespace tarn {

ProcessFileWrite appendToProcessFile(std::string const& name, std::string const& text) {
  static std::mutex mutex;
  static std::set<std::string> opened;
  std::lock_guard<std::mutex> lock(mutex);
  bool const first = opened.count(name) == 0;
  std::ofstream out(name, std::ios::out | (first ? std::ios::trunc : std::ios::app));
  if (!out) return ProcessFileWrite::open_failed;
  // Reached only after a successful open, so a failed first open leaves the name out and the next
  // call truncates again.
  opened.insert(name);
  out << text;
  // Closing flushes the buffer, so an error that shows only then still gives write_failed.
  out.close();
  return out ? ProcessFileWrite::ok : ProcessFileWrite::write_failed;
}

}  // namespace tarn
