/*
 * Counts events and logs a line when the count reaches next_. With a fixed interval only next_
 * moves on; in adaptive mode each line also recomputes the interval from the rate since the
 * previous line.
 */
#include "art/Framework/EventProcessor/ProgressReporter.h"

#include "messagefacility/MessageLogger/MessageLogger.h"

#include <algorithm>
#include <iomanip>

namespace art {

// Candidates are tried in rising order, so the last one that fits wins: for 2439, 2000 fits and
// 5000 does not.
std::uint64_t roundInterval(double x) {
  std::uint64_t best = 1;
  for (std::uint64_t decade = 1; decade <= 1000000000000ull; decade *= 10)
    for (std::uint64_t step : {1, 2, 5})
      if (static_cast<double>(step * decade) <= x) best = step * decade;
  return best;
}

ProgressReporter::ProgressReporter(std::int64_t every, double seconds)
    : every_(every), seconds_(seconds), start_(Clock::now()), last_(start_) {
  if (every_ > 0) interval_ = next_ = static_cast<std::uint64_t>(every_);
}

void ProgressReporter::event(EventID const& id) {
  ++count_;
  if (every_ == 0 || count_ < next_) return;
  Clock::time_point const now = Clock::now();
  report(id, now);
  if (every_ < 0) {
    double const dt = std::chrono::duration<double>(now - last_).count();
    double const rate = dt > 0 ? static_cast<double>(count_ - lastCount_) / dt : 1e12;
    // Grow at most tenfold per line, so that a fast start does not hide a
    // slower stretch for long.
    interval_ = std::min(roundInterval(rate * seconds_), interval_ * 10);
    last_ = now;
    lastCount_ = count_;
  }
  // The next line falls on a multiple of the interval, not a full interval from here: at count 1
  // with interval 10 it is 10, not 11. The division needs interval_ to be at least 1, which
  // roundInterval ensures.
  next_ = (count_ / interval_ + 1) * interval_;
}

void ProgressReporter::report(EventID const& id, Clock::time_point now) {
  double const total = std::chrono::duration<double>(now - start_).count();
  mf::LogInfo log("Progress");
  log << "Processed " << id << "; " << count_ << (count_ == 1 ? " event" : " events") << " in "
      << std::fixed << std::setprecision(1) << total << " s";
  if (total > 0) log << " (" << static_cast<double>(count_) / total << " events/s)";
}

}  // namespace art
