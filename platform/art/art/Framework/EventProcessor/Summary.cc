/*
 * Formats the job's closing report as text: one line of event totals, then a table of paths and a
 * table of modules, each left out when it would have no rows. The tables share one stream and
 * change its formatting as they go, so printSummary saves the stream's state first and puts it
 * back at the end.
 */
#include "art/Framework/EventProcessor/Summary.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

namespace art {
namespace {

// The start value is the length of the column's heading, so a column is never narrower than its
// title: 4 for "Path" and "Type", 6 for "Module".
std::size_t widest(std::size_t start, std::vector<std::string> const& names) {
  for (auto const& n : names) start = std::max(start, n.size());
  return start;
}

void printPaths(std::ostream& os, Schedule const& schedule) {
  auto const stats = schedule.pathStats();
  if (stats.empty()) return;
  std::vector<std::string> names;
  for (auto const& p : stats) names.push_back(p.name);
  int const w = static_cast<int>(widest(4, names));
  os << "Path summary:\n"
     << "  " << std::left << std::setw(w) << "Path" << std::right << "  Kind    " << std::setw(10)
     << "Run" << std::setw(10) << "Passed" << std::setw(10) << "Failed" << '\n';
  for (auto const& p : stats)
    os << "  " << std::left << std::setw(w) << p.name << std::right << "  "
       << (p.trigger ? "trigger " : "end     ") << std::setw(10) << p.run << std::setw(10)
       << p.passed << std::setw(10) << p.failed << '\n';
}

void printModules(std::ostream& os, Schedule const& schedule) {
  auto const workers = schedule.workers();
  if (workers.empty()) return;
  std::vector<std::string> labels, types;
  for (auto const* w : workers) {
    labels.push_back(w->label());
    types.push_back(w->description().moduleName);
  }
  int const lw = static_cast<int>(widest(6, labels));
  int const tw = static_cast<int>(widest(4, types));
  os << "Module summary:\n"
     << "  " << std::left << std::setw(lw) << "Module"
     << "  " << std::setw(tw) << "Type" << std::right << std::setw(10) << "Visited" << std::setw(10)
     << "Passed" << std::setw(10) << "Failed" << std::setw(12) << "Time [s]" << std::setw(16)
     << "Per event [ms]" << '\n';
  for (auto const* w : workers) {
    // A module that was never visited shows 0 instead of dividing by zero. Otherwise seconds
    // become milliseconds per visit: 0.5 s over 200 visits gives 2.5.
    double const per = w->visited() ? 1e3 * w->seconds() / static_cast<double>(w->visited()) : 0;
    os << "  " << std::left << std::setw(lw) << w->label() << "  " << std::setw(tw)
       << w->description().moduleName << std::right << std::setw(10) << w->visited()
       << std::setw(10) << w->passed() << std::setw(10) << w->failed() << std::fixed
       << std::setprecision(3) << std::setw(12) << w->seconds() << std::setw(16) << per << '\n';
    os.unsetf(std::ios::floatfield);
  }
}

}  // namespace

void printSummary(std::ostream& os, EventCounts const& counts, Schedule const& schedule,
                  double seconds) {
  std::ios::fmtflags const flags = os.flags();
  std::streamsize const precision = os.precision();
  os << "Event summary: " << counts.read << " events read, " << counts.passed << " passed, "
     << counts.read - counts.passed << " failed, " << counts.skipped << " skipped, in "
     << std::fixed << std::setprecision(3) << seconds << " s";
  // The rate is left out when no time was measured or no event was read, which also avoids a
  // division by zero.
  if (seconds > 0 && counts.read > 0)
    os << " (" << std::setprecision(1) << static_cast<double>(counts.read) / seconds
       << " events/s)";
  os << '\n';
  // Drops the fixed notation set above before the tables are printed. Flags do not include the
  // precision, which is why that is restored separately at the end.
  os.flags(flags);
  printPaths(os, schedule);
  printModules(os, schedule);
  os.flags(flags);
  os.precision(precision);
  os.flush();
}

}  // namespace art
