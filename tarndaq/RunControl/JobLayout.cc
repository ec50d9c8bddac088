/*
 * Keeps one process-wide table of task types, indexed by rank, which is replaced as a whole and
 * searched under the same mutex.
 */
#include "tarndaq/RunControl/JobLayout.hh"

#include <mutex>

namespace tarn {
namespace {

std::mutex layoutMutex;
// Built on first use; callers must hold layoutMutex while they use the reference.
std::vector<int>& layout() {
  static std::vector<int> types;
  return types;
}

}  // namespace

void setJobTaskTypes(std::vector<int> types) {
  std::lock_guard<std::mutex> lock(layoutMutex);
  layout() = std::move(types);
}

std::vector<int> ranksOfTask(Config::TaskType task) {
  std::lock_guard<std::mutex> lock(layoutMutex);
  std::vector<int> ranks;
  for (std::size_t r = 0; r < layout().size(); ++r)
    if (layout()[r] == static_cast<int>(task)) ranks.push_back(static_cast<int>(r));
  return ranks;
}

}  // namespace tarn
