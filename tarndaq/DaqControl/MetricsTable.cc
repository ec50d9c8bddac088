#include "tarndaq/DaqControl/MetricsTable.hh"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

namespace tarn {

namespace {

// The metrics the tables give columns of; all others go to "other".
std::set<std::string> const kKnown = {"state",           "run",        "events",
                                      "bytes_in",        "bytes_out",  "buffer_used",
                                      "buffer_capacity", "incomplete", "duplicates"};

using Row = std::vector<std::string>;

constexpr std::size_t kColumns = 12;  // of the metrics table

// Rows of cells printed with each column as wide as its widest cell.
std::string layout(std::vector<Row> const& rows) {
  std::vector<std::size_t> width;
  for (Row const& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], r[c].size());
    }
  std::ostringstream os;
  for (Row const& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) {
      line += r[c];
      if (c + 1 < r.size()) line += std::string(width[c] - r[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    os << line << '\n';
  }
  return os.str();
}

Metric const* find(std::vector<Metric> const& metrics, std::string const& name) {
  for (Metric const& m : metrics)
    if (m.name == name) return &m;
  return nullptr;
}

// A count, from an int64 (or a double holding one).
std::optional<double> count(std::vector<Metric> const& metrics, std::string const& name) {
  Metric const* m = find(metrics, name);
  if (!m) return std::nullopt;
  if (auto const* i = std::get_if<std::int64_t>(&m->value)) return static_cast<double>(*i);
  if (auto const* d = std::get_if<double>(&m->value)) return *d;
  return std::nullopt;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string valueText(decltype(Metric::value) const& v) {
  if (auto const* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto const* d = std::get_if<double>(&v)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", *d);
    return buf;
  }
  return printable(std::get<std::string>(v), 60);
}

std::string cell(std::vector<Metric> const& metrics, std::string const& name) {
  Metric const* m = find(metrics, name);
  return m ? valueText(m->value) : "-";
}

// (now - before) / seconds / scale, or "-".
std::string rate(std::vector<Metric> const* before, std::vector<Metric> const& now,
                 std::string const& name, double seconds, double scale, int decimals) {
  if (!before || seconds <= 0) return "-";
  auto const a = count(*before, name);
  auto const b = count(now, name);
  if (!a || !b || *b < *a) return "-";
  return fixed((*b - *a) / seconds / scale, decimals);
}

std::string others(std::vector<Metric> const& metrics) {
  std::string out;
  for (Metric const& m : metrics)
    if (!kKnown.count(m.name))
      out += (out.empty() ? "" : " ") + printable(m.name, 60) + "=" + valueText(m.value);
  return out;
}

Row metricsRow(DaqProcess const& p, ProcessReading const* before, ProcessReading const& now,
               double seconds) {
  Row row{p.name, taskName(p.task)};
  if (now.error) {
    // The reason goes to the last column, which is not padded.
    row.push_back("unreachable");
    row.resize(kColumns - 1);
    row.push_back(printable(*now.error, 200));
    return row;
  }
  std::vector<Metric> const& m = now.metrics;
  std::vector<Metric> const* b = before && !before->error ? &before->metrics : nullptr;
  std::string const buffer = cell(m, "buffer_used") + "/" + cell(m, "buffer_capacity");
  Row const rest{cell(m, "state"),
                 cell(m, "run"),
                 cell(m, "events"),
                 rate(b, m, "events", seconds, 1.0, 1),
                 rate(b, m, "bytes_in", seconds, 1e6, 2),
                 rate(b, m, "bytes_out", seconds, 1e6, 2),
                 buffer == "-/-" ? "-" : buffer,
                 cell(m, "incomplete"),
                 cell(m, "duplicates"),
                 others(m)};
  row.insert(row.end(), rest.begin(), rest.end());
  return row;
}

}  // namespace

std::string metricsTable(SystemDescription const& system, MetricsSample const* previous,
                         MetricsSample const& current) {
  double const seconds =
      previous ? std::chrono::duration<double>(current.time - previous->time).count() : 0;
  std::vector<Row> rows{{"process", "task", "state", "run", "events", "events/s", "MB/s in",
                         "MB/s out", "buffer", "incomplete", "duplicates", "other"}};
  for (std::size_t i = 0; i < system.processes.size() && i < current.readings.size(); ++i) {
    ProcessReading const* before =
        previous && i < previous->readings.size() ? &previous->readings[i] : nullptr;
    rows.push_back(metricsRow(system.processes[i], before, current.readings[i], seconds));
  }
  return layout(rows);
}

std::string runSummary(SystemDescription const& system, std::vector<ProcessReading> const& final) {
  static char const* const kSummed[] = {"events", "bytes_in", "bytes_out", "incomplete",
                                        "duplicates"};
  std::vector<Row> rows{
      {"process", "task", "events", "bytes in", "bytes out", "incomplete", "duplicates"}};
  double totals[5] = {0, 0, 0, 0, 0};
  bool seen[5] = {false, false, false, false, false};
  bool anyAggregator = false;
  for (std::size_t i = 0; i < system.processes.size() && i < final.size(); ++i) {
    DaqProcess const& p = system.processes[i];
    Row row{p.name, taskName(p.task)};
    if (final[i].error) {
      row.push_back("unreachable");
      row.resize(6);
      row.push_back(printable(*final[i].error, 200));
      rows.push_back(row);
      continue;
    }
    bool const aggregator = p.task == DaqTask::aggregator;
    anyAggregator = anyAggregator || aggregator;
    for (int k = 0; k < 5; ++k) {
      row.push_back(cell(final[i].metrics, kSummed[k]));
      auto const v = count(final[i].metrics, kSummed[k]);
      if (aggregator && v) {
        totals[k] += *v;
        seen[k] = true;
      }
    }
    rows.push_back(row);
  }
  if (anyAggregator) {
    Row total{"total", "aggregators"};
    for (int k = 0; k < 5; ++k) total.push_back(seen[k] ? fixed(totals[k], 0) : "-");
    rows.push_back(total);
  }
  return layout(rows);
}

}  // namespace tarn
