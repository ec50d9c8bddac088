// The metrics tables: rates from two samples, counters that went back or
// are missing, metrics beyond the known columns, an unreachable process, and
// the run summary's totals over the aggregators only.
#include "tarndaq/DaqControl/MetricsTable.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

tarn::SystemDescription twoProcesses() {
  tarn::SystemDescription d;
  d.processes.push_back({"br0", tarn::DaqTask::boardreader, "127.0.0.1", 5200, ""});
  d.processes.push_back({"agg0", tarn::DaqTask::aggregator, "127.0.0.1", 5400, ""});
  return d;
}

tarn::ProcessReading reading(std::vector<tarn::Metric> m) {
  tarn::ProcessReading r;
  r.metrics = std::move(m);
  return r;
}

// The table's lines split into their cells.
std::vector<std::vector<std::string>> cells(std::string const& table) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    out.emplace_back();
    for (std::string w; words >> w;) out.back().push_back(w);
  }
  return out;
}

TEST(MetricsTable, RatesFromTwoSamples) {
  auto const t0 = std::chrono::steady_clock::now();
  tarn::MetricsSample const first{
      t0,
      {reading({{"state", std::string("Running")},
                {"events", std::int64_t{100}},
                {"bytes_in", std::int64_t{0}},
                {"bytes_out", std::int64_t{9'000'000}}}),
       reading({{"state", std::string("Running")}, {"events", std::int64_t{50}}})}};
  tarn::MetricsSample const second{
      t0 + 2s,
      {reading({{"state", std::string("Running")},
                {"events", std::int64_t{300}},
                {"bytes_in", std::int64_t{4'000'000}},
                {"bytes_out", std::int64_t{1'000'000}},  // went back: a new run
                {"buffer_used", std::int64_t{3}},
                {"buffer_capacity", std::int64_t{16}},
                {"incomplete", std::int64_t{1}},
                {"duplicates", std::int64_t{0}},
                {"temperature", 21.5},
                {"mode", std::string("a\nb")}}),
       tarn::ProcessReading{"", {}, std::string("Unreachable: cannot connect")}}};
  auto const rows = cells(tarn::metricsTable(twoProcesses(), &first, second));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"process", "task", "state", "run", "events",
                                               "events/s", "MB/s", "in", "MB/s", "out", "buffer",
                                               "incomplete", "duplicates", "other"}));
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"br0", "boardreader", "Running", "-", "300", "100.0", "2.00",
                                      "-", "3/16", "1", "0", "temperature=21.5", "mode=a?b"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"agg0", "aggregator", "unreachable",
                                               "Unreachable:", "cannot", "connect"}));

  // Without a previous sample there are no rates; missing metrics are "-".
  auto const alone = cells(tarn::metricsTable(twoProcesses(), nullptr, first));
  EXPECT_EQ(alone[2], (std::vector<std::string>{"agg0", "aggregator", "Running", "-", "50", "-",
                                                "-", "-", "-", "-", "-"}));
}

TEST(MetricsTable, SummaryTotalsTheAggregators) {
  tarn::SystemDescription d = twoProcesses();
  d.processes.push_back({"agg1", tarn::DaqTask::aggregator, "127.0.0.1", 5401, ""});
  auto const counts = [](std::int64_t events, std::int64_t bytes) {
    return reading({{"events", events},
                    {"bytes_in", bytes},
                    {"bytes_out", bytes / 2},
                    {"incomplete", std::int64_t{1}},
                    {"duplicates", std::int64_t{2}}});
  };
  auto const rows = cells(
      tarn::runSummary(d, {counts(1000, 7'000'000'000), counts(400, 4000), counts(600, 6000)}));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"br0", "boardreader", "1000", "7000000000",
                                               "3500000000", "1", "2"}));
  EXPECT_EQ(rows[4],
            (std::vector<std::string>{"total", "aggregators", "1000", "10000", "5000", "2", "4"}));
}

}  // namespace
