/*
 * Merges a DAQ process's source and outputs into an art configuration, runs the resulting job on a
 * thread and brings its outcome back to the owner. The calls go in the order configuration,
 * constructor, start, join; join is also what the destructor relies on.
 */
#include "tarndaq/DaqApps/ArtJob.hh"

#include "art/Framework/EventProcessor/EventProcessor.h"
#include "messagefacility/MessageLogger/MessageLogger.h"
#include "tarndaq/DaqApps/ArtFeed.hh"

#include <algorithm>

namespace tarn {

fhicl::ParameterSet ArtJob::configuration(fhicl::ParameterSet const& art,
                                          fhicl::ParameterSet const& source,
                                          Outputs const& outputs) {
  fhicl::ParameterSet job = art;
  job.put_or_replace("source", source);
  if (!job.has_key("services.scheduler.progressEvery"))
    job.put_or_replace("services.scheduler.progressEvery", 0);
  bool const listed = job.has_key("physics.end_paths");
  auto ends = job.get<std::vector<std::string>>("physics.end_paths", {});
  for (auto const& [label, table] : outputs) {
    job.put_or_replace("outputs." + label, table);
    if (!listed) continue;
    std::string const path = label + "_path";
    // With end_paths listed, label "tarnDaqSend" gets physics.tarnDaqSend_path: ["tarnDaqSend"],
    // and that path is appended to the list.
    job.put_or_replace("physics." + path, std::vector<std::string>{label});
    ends.push_back(path);
  }
  if (listed) job.put_or_replace("physics.end_paths", ends);
  return job;
}

ArtJob::ArtJob(fhicl::ParameterSet const& job) {
  registerDaqPlugins();
  processor_ = std::make_unique<art::EventProcessor>(job, report_);
}

ArtJob::~ArtJob() {
  try {
    join();
  } catch (std::exception const& e) {
    mf::LogError("ArtJob") << e.what();
  }
}

void ArtJob::start() {
  thread_ = std::thread([this] {
    try {
      processor_->run();
    } catch (...) {
      // An exception leaving a thread's function would terminate the process. join reads failure_
      // only after the thread has ended, so it needs no lock.
      failure_ = std::current_exception();
    }
  });
}

void ArtJob::join() {
  if (thread_.joinable()) thread_.join();
  if (processor_) {
    summary_ = report_.str();
    processor_.reset();
  }
  if (failure_) {
    std::exception_ptr f = failure_;
    // Cleared before the throw, so that a later join, such as the destructor's, does not report
    // the same failure again.
    failure_ = nullptr;
    std::rethrow_exception(f);
  }
}

}  // namespace tarn
