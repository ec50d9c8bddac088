// ArtJob: the art job a DAQ process runs in-process for one run, on a thread
// of its own. The document's `art` table configures it as any job file
// would (process_name, services, physics, outputs); the process adds its
// source and its own output modules. The job ends when its source ends
// (the process closes the feed); its summary goes to the log.
#ifndef tarndaq_DaqApps_ArtJob_hh
#define tarndaq_DaqApps_ArtJob_hh

#include "fhiclcpp/ParameterSet.h"

#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace art {
class EventProcessor;
}

namespace tarn {

class ArtJob {
 public:
  using Outputs = std::vector<std::pair<std::string, fhicl::ParameterSet>>;

  // The job configuration: art with `source` as its source and the extra
  // output modules (label, table) added to its outputs and, when the table
  // lists end_paths, on an end path of their own.
  static fhicl::ParameterSet configuration(fhicl::ParameterSet const& art,
                                           fhicl::ParameterSet const& source,
                                           Outputs const& outputs);

  // Makes the job (modules, services, source) now, so that a configuration
  // error is reported by the caller: throws cet::exception (or
  // fhicl::exception) naming the key.
  explicit ArtJob(fhicl::ParameterSet const& job);
  ArtJob(ArtJob const&) = delete;
  ArtJob& operator=(ArtJob const&) = delete;
  // Waits for the job's thread (see join()).
  ~ArtJob();

  // Runs the job on its thread. Call once.
  void start();
  // Waits for the job to end; throws its failure (cet::exception) if it
  // failed. Later calls do nothing.
  void join();
  // The events the job has processed so far... once it has ended.
  std::string const& summary() const { return summary_; }

 private:
  std::unique_ptr<art::EventProcessor> processor_;
  std::ostringstream report_;
  std::string summary_;
  std::thread thread_;
  std::exception_ptr failure_;
};

}  // namespace tarn

#endif
