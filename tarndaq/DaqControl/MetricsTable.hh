// The tables daqctl prints from the processes' daq.metrics: the running
// table (state, events, rates, buffer occupancy, incomplete and duplicate
// events, and whatever else a process reports) and the summary at the end of
// a run. A metric a process does not report is shown as "-".
#ifndef tarndaq_DaqControl_MetricsTable_hh
#define tarndaq_DaqControl_MetricsTable_hh

#include "tarndaq/DaqControl/DaqSystem.hh"

#include <chrono>
#include <string>
#include <vector>

namespace tarn {

// The readings of every process (description order) at one moment.
struct MetricsSample {
  std::chrono::steady_clock::time_point time;
  std::vector<ProcessReading> readings;
};

// One row per process: name, task, state, run, events, events/s, MB/s in and out
// (10^6 bytes), buffer used/capacity, incomplete, duplicates, other metrics
// as name=value. Rates are the differences from `previous` over the time
// between the samples; "-" without a previous sample, when a counter went
// back (a new run) or is missing. A process whose call failed shows
// "unreachable" and, in the last column, its error. Throws nothing.
std::string metricsTable(SystemDescription const& system, MetricsSample const* previous,
                         MetricsSample const& current);

// The end of a run: per process events, bytes in and out, incomplete and
// duplicates, and their totals over the aggregators (the events the whole
// system wrote). Throws nothing.
std::string runSummary(SystemDescription const& system, std::vector<ProcessReading> const& final);

}  // namespace tarn

#endif
