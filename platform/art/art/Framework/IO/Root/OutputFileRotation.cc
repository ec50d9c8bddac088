/*
 * Decides when an output file is due to be replaced by the next one. FileLimits::read turns the
 * fileProperties table into optional limits and throws on a bad value. For each file, opened
 * resets the counts, wrote adds to them, and due compares them with the limits. opened has to come
 * first, since size and age are measured from it.
 */
#include "art/Framework/IO/Root/OutputFileRotation.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace art {
namespace {

constexpr char const* kKeys[] = {"maxEvents", "maxSize", "maxAge", "granularity"};

[[noreturn]] void refuse(std::string const& where, std::string const& key, std::string const& why) {
  throw cet::exception("Configuration") << where << "." << key << ": " << why;
}

Boundary readGranularity(fhicl::ParameterSet const& table, std::string const& where) {
  std::string const g = table.get<std::string>("granularity", "Event");
  if (g == "Event") return Boundary::Event;
  if (g == "SubRun") return Boundary::SubRun;
  if (g == "Run") return Boundary::Run;
  refuse(where, "granularity", "'" + g + "' is not Event, SubRun or Run");
}

std::optional<std::uint64_t> readCount(fhicl::ParameterSet const& table, std::string const& where,
                                       std::string const& key) {
  if (!table.has_key(key)) return std::nullopt;
  auto const n = table.get<std::uint64_t>(key);
  if (n == 0) refuse(where, key, "must be positive");
  return n;
}

}  // namespace

FileLimits FileLimits::read(fhicl::ParameterSet const& output, std::string const& where) {
  FileLimits limits;
  if (!output.has_key("fileProperties")) return limits;
  auto const table = output.get<fhicl::ParameterSet>("fileProperties");
  for (auto const& name : table.get_names())
    if (std::find(std::begin(kKeys), std::end(kKeys), name) == std::end(kKeys))
      refuse(where, name, "unknown key (known: maxEvents, maxSize, maxAge, granularity)");
  limits.maxEvents = readCount(table, where, "maxEvents");
  if (auto const kib = readCount(table, where, "maxSize")) {
    // Checked before multiplying, because maxSize is in KiB and an unsigned product past 64 bits
    // would wrap to a small limit.
    if (*kib > std::numeric_limits<std::uint64_t>::max() / 1024)
      refuse(where, "maxSize", "is too large");
    limits.maxBytes = *kib * 1024;
  }
  if (table.has_key("maxAge")) {
    double const s = table.get<double>("maxAge");
    // Written as !(s > 0) so that NaN, for which the comparison is false, is refused along with
    // zero and negatives.
    if (!(s > 0) || std::isinf(s)) refuse(where, "maxAge", "must be a positive number of seconds");
    limits.maxAgeSeconds = s;
  }
  limits.granularity = readGranularity(table, where);
  return limits;
}

void OutputFileRotation::opened(Clock::time_point now, std::uint64_t sizeOnDisk) {
  openedAt_ = now;
  sizeAtOpen_ = sizeOnDisk;
  events_ = 0;
  bytes_ = 0;
}

void OutputFileRotation::wrote(std::uint64_t bytes) {
  ++events_;
  bytes_ += bytes;
}

bool OutputFileRotation::due(Boundary at, Clock::time_point now, std::uint64_t sizeOnDisk) const {
  // The comparison needs Boundary to rise from Event to Run: with granularity Run, the end of a
  // subrun is not enough. A file without events is not due, however old it is.
  if (at < limits_.granularity || events_ == 0) return false;
  if (limits_.maxEvents && events_ >= *limits_.maxEvents) return true;
  // The larger figure counts: a file opened at 1000 bytes that took 500 more is treated as 1500
  // even while the disk still shows 1000.
  if (limits_.maxBytes && std::max(sizeOnDisk, sizeAtOpen_ + bytes_) >= *limits_.maxBytes)
    return true;
  return limits_.maxAgeSeconds &&
         std::chrono::duration<double>(now - openedAt_).count() >= *limits_.maxAgeSeconds;
}

}  // namespace art
