// Test source with explicit transitions. Configuration:
//   items (required)   sequence of "run R", "subrun R S" and "event R S E"
//   inputProcess ("")  when set, the events carry products of this earlier
//                      process (as if read from a file written by it)
//   log ("")           file that gets "load E" whenever a lazy product is made
// Every event gets a lazy std::vector<artdaq::Fragment> under ("daq",
// "V1720"), made from bytes through the dictionary when first asked for:
// one fragment whose sequence ID is the event number.
#include "ArtTestLog.h"

#include "art/Framework/Core/InputSourceMacros.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "artdaq-core/Data/Fragment.hh"

#include "cetlib/exception.h"

#include <sstream>
#include <vector>

namespace arttest {

class ArtTestSource : public art::InputSource {
 public:
  ArtTestSource(fhicl::ParameterSet const& ps, art::InputSourceDescription const& d)
      : art::InputSource(d),
        items_(ps.get<std::vector<std::string>>("items")),
        inputProcess_(ps.get<std::string>("inputProcess", "")),
        log_(ps.get<std::string>("log", "")) {
    if (inputProcess_.empty())
      produces<std::vector<artdaq::Fragment>>("V1720", "daq");
    else
      declareProduct(fragmentsDescription());
  }

  std::vector<std::string> processHistory() const override {
    if (inputProcess_.empty()) return {};
    return {inputProcess_};
  }

  ItemType nextItem() override {
    if (next_ >= items_.size()) return IsStop;
    std::istringstream is(items_[next_++]);
    std::string kind;
    is >> kind >> run_ >> subRun_ >> event_;
    if (kind == "run") return IsRun;
    if (kind == "subrun") return IsSubRun;
    if (kind == "event") return IsEvent;
    throw cet::exception("Configuration")
        << "ArtTestSource: bad item '" << items_[next_ - 1] << "'";
  }

  std::unique_ptr<art::RunPrincipal> readRun() override {
    return makeRunPrincipal(art::RunID(run_));
  }
  std::unique_ptr<art::SubRunPrincipal> readSubRun() override {
    return makeSubRunPrincipal(art::SubRunID(run_, subRun_));
  }
  std::unique_ptr<art::EventPrincipal> readEvent() override {
    auto ep = makeEventPrincipal(art::EventID(run_, subRun_, event_));
    art::EventNumber_t const event = event_;
    std::string const log = log_;
    ep->putLazyBytes(fragmentsDescription(), [event, log]() {
      logLine(log, "load " + std::to_string(event));
      std::vector<artdaq::Fragment> frags;
      frags.emplace_back(1, event, 3);
      art::Wrapper<std::vector<artdaq::Fragment>> w(
          std::make_unique<std::vector<artdaq::Fragment>>(std::move(frags)));
      return art::DictionaryRegistry::instance().write(
          art::typeName<std::vector<artdaq::Fragment>>(), w);
    });
    return ep;
  }

 private:
  art::ProductDescription fragmentsDescription() const {
    return {art::typeName<std::vector<artdaq::Fragment>>(), "daq", "V1720",
            inputProcess_.empty() ? processName() : inputProcess_};
  }

  std::vector<std::string> items_;
  std::string inputProcess_;
  std::string log_;
  std::size_t next_ = 0;
  art::RunNumber_t run_ = 0;
  art::SubRunNumber_t subRun_ = 0;
  art::EventNumber_t event_ = 0;
};

}  // namespace arttest

DEFINE_ART_INPUT_SOURCE(arttest::ArtTestSource)
