// DataFileTestMaker: a producer for the data-file tests. For every instance
// name in "instances" (default ["A", "B", "C"]) it puts a
// std::vector<artdaq::Fragment> (DataFileTestContent.h) of "words" words per
// fragment (default 4); with "sleepMs" it waits that long per event (to give
// a test time to stop a writing job).
#include "DataFileTestContent.h"

#include "art/Framework/Core/ModuleMacros.h"

#include <chrono>
#include <thread>

namespace datafiletest {

class DataFileTestMaker : public art::EDProducer {
 public:
  explicit DataFileTestMaker(fhicl::ParameterSet const& ps)
      : instances_(ps.get<std::vector<std::string>>("instances", {"A", "B", "C"})),
        words_(ps.get<std::size_t>("words", 4)),
        sleepMs_(ps.get<unsigned>("sleepMs", 0)) {
    for (auto const& i : instances_) produces<std::vector<artdaq::Fragment>>(i);
  }

  void produce(art::Event& e) override {
    if (sleepMs_) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
    for (auto const& i : instances_)
      e.put(std::make_unique<std::vector<artdaq::Fragment>>(content(e.event(), i, words_)), i);
  }

 private:
  std::vector<std::string> instances_;
  std::size_t words_;
  unsigned sleepMs_;
};

}  // namespace datafiletest

DEFINE_ART_MODULE(datafiletest::DataFileTestMaker)
