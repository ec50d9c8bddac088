// DaqTestSlow: a test analyzer that takes `sleep_ms` milliseconds over every
// event, to make the art job of a DAQ process slower than its sources.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <chrono>
#include <thread>

namespace tarndaqtest {

class DaqTestSlow : public art::EDAnalyzer {
 public:
  explicit DaqTestSlow(fhicl::ParameterSet const& ps) : sleep_ms_(ps.get<int>("sleep_ms")) {
    if (sleep_ms_ < 0 || sleep_ms_ > 10000)
      throw cet::exception("Configuration")
          << "DaqTestSlow: sleep_ms " << sleep_ms_ << " is not 0 to 10000";
  }

  void analyze(art::Event const&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms_));
  }

 private:
  int sleep_ms_;
};

}  // namespace tarndaqtest

DEFINE_ART_MODULE(tarndaqtest::DaqTestSlow)
