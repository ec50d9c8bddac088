// art::OutputFileRotation: when an output closes its file and starts the
// next one. The limits come from the output's "fileProperties" table:
//   fileProperties: { maxEvents: N maxSize: KiB maxAge: seconds
//                     granularity: Event | SubRun | Run }
// every limit optional (a table with none never starts a new file). Once a
// limit is reached, the next file is started at the next place the
// granularity allows: Event, before the next event (or run or subrun
// boundary); SubRun, at the next subrun or run boundary; Run, at the next
// run boundary. So a file may run past a limit until that place comes, and a
// file holding no event yet is never closed for a limit.
//
// A file's size is the larger of its size on disk and its size when it was
// opened plus the product bytes written to it since: a writer that commits
// events in groups has not put the open group on disk yet. Its age counts
// from its opening and is only looked at when an event or boundary comes.
#ifndef art_Framework_IO_Root_OutputFileRotation_h
#define art_Framework_IO_Root_OutputFileRotation_h

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace fhicl {
class ParameterSet;
}

namespace art {

// The places in a stream where a file can be changed, finest first.
enum class Boundary { Event, SubRun, Run };

struct FileLimits {
  std::optional<std::uint64_t> maxEvents;
  std::optional<std::uint64_t> maxBytes;  // maxSize, in bytes
  std::optional<double> maxAgeSeconds;
  Boundary granularity = Boundary::Event;

  // Whether any limit is set: the output may write more than one file.
  bool any() const { return maxEvents || maxBytes || maxAgeSeconds; }

  // Reads the table "fileProperties" of an output's configuration (none: no
  // limits); where names the table in messages ("outputs.out.fileProperties").
  // Throws cet::exception "Configuration" naming the key for an unknown key,
  // a limit that is not positive, or an unknown granularity, and
  // fhicl::exception for a value of the wrong type.
  static FileLimits read(fhicl::ParameterSet const& output, std::string const& where);
};

class OutputFileRotation {
 public:
  using Clock = std::chrono::steady_clock;

  explicit OutputFileRotation(FileLimits limits) : limits_(limits) {}

  FileLimits const& limits() const { return limits_; }

  // A new file was opened at time now, sizeOnDisk bytes long.
  void opened(Clock::time_point now, std::uint64_t sizeOnDisk);
  // An event with `bytes` product bytes went into the current file.
  void wrote(std::uint64_t bytes);

  // Whether the current file is to be closed before a record at boundary
  // `at`: the granularity allows a change there, the file holds an event and
  // a limit is reached (now and sizeOnDisk: the time and the file's size on
  // disk at the call).
  bool due(Boundary at, Clock::time_point now, std::uint64_t sizeOnDisk) const;

  std::uint64_t events() const { return events_; }

 private:
  FileLimits limits_;
  Clock::time_point openedAt_{};
  std::uint64_t sizeAtOpen_ = 0;
  std::uint64_t events_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace art

#endif
