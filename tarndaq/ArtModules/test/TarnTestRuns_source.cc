// TarnTestRuns: a test source that makes empty events with the run, subrun and
// event numbers listed in its configuration, so that tests can cross run
// boundaries (the framework ends a run and begins the next whenever the run
// number changes) and have runs without events. Products come from producers
// such as TarnTestFragments.
//
// Configuration:
//   events: ["1 1 1", "1 1 2", "2", "3 1 1"]   in order: "run subrun event" for
//           an event, "run" for a run begun (and ended) without events
#include "art/Framework/Core/InputSourceMacros.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {

class TarnTestRuns : public art::InputSource {
 public:
  // Throws cet::exception "Configuration" for an item of another form.
  TarnTestRuns(fhicl::ParameterSet const& ps, art::InputSourceDescription const& d)
      : art::InputSource(d) {
    for (auto const& text : ps.get<std::vector<std::string>>("events")) {
      std::istringstream is(text);
      std::vector<uint32_t> numbers;
      for (uint32_t n = 0; is >> n;) numbers.push_back(n);
      if (!is.eof() || (numbers.size() != 1 && numbers.size() != 3))
        throw cet::exception("Configuration")
            << "TarnTestRuns: item \"" << text << "\" is neither \"run subrun event\" nor \"run\"";
      if (numbers.size() == 1)
        items_.push_back({true, art::EventID(numbers[0], 0, 0)});
      else
        items_.push_back({false, art::EventID(numbers[0], numbers[1], numbers[2])});
    }
  }

  ItemType nextItem() override {
    if (next_ >= items_.size()) return IsStop;
    return items_[next_].run_only ? IsRun : IsEvent;
  }
  std::unique_ptr<art::RunPrincipal> readRun() override {
    return makeRunPrincipal(items_[next_++].id.runID());
  }
  std::unique_ptr<art::EventPrincipal> readEvent() override {
    return makeEventPrincipal(items_[next_++].id);
  }

 private:
  struct Item {
    bool run_only;
    art::EventID id;
  };
  std::vector<Item> items_;
  std::size_t next_ = 0;
};

}  // namespace tarn

DEFINE_ART_INPUT_SOURCE(tarn::TarnTestRuns)
