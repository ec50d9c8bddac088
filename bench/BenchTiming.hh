// Timing for the benchmark programs: the CPU time of the calling thread, so
// that time spent waiting for a core on a busy machine is not counted, and
// the best of repeated runs.
#ifndef bench_BenchTiming_hh
#define bench_BenchTiming_hh

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>

namespace benchtiming {

// CPU seconds this thread has used.
inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The best time of f over repetitions: at least 3 and minSeconds in all (at
// most maxReps), or a single one when it alone takes a second.
inline double bestSeconds(std::function<void()> const& f, double minSeconds = 0.25,
                          int maxReps = 200) {
  double best = std::numeric_limits<double>::max(), total = 0;
  for (int reps = 1;; ++reps) {
    double const t0 = threadSeconds();
    f();
    double const s = threadSeconds() - t0;
    best = std::min(best, s);
    total += s;
    if (total >= 1.0 || (reps >= 3 && total >= minSeconds) || reps >= maxReps) return best;
  }
}

}  // namespace benchtiming

#endif
