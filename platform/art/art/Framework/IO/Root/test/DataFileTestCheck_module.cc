// DataFileTestCheck: an analyzer for the data-file tests. Per event it gets
// each product of "products" (input tags "label:instance", all of type
// std::vector<artdaq::Fragment>) and throws cet::exception "DataFileTest"
// unless it holds the content DataFileTestContent.h gives for the event and
// instance ("words" words per fragment, default 4). It prints
// "event <run> <subrun> <event>" for every event and, at the end,
// "checked <n> products in <m> events" to the standard output.
#include "DataFileTestContent.h"

#include "art/Framework/Core/ModuleMacros.h"
#include "art/Utilities/InputTag.h"

#include "cetlib/exception.h"

#include <iostream>

namespace datafiletest {

class DataFileTestCheck : public art::EDAnalyzer {
 public:
  explicit DataFileTestCheck(fhicl::ParameterSet const& ps)
      : products_(ps.get<std::vector<std::string>>("products", {})),
        words_(ps.get<std::size_t>("words", 4)) {}

  void analyze(art::Event const& e) override {
    std::cout << "event " << e.run() << " " << e.subRun() << " " << e.event() << "\n";
    for (auto const& p : products_) {
      art::InputTag const tag(p);
      auto const h = e.getValidHandle<std::vector<artdaq::Fragment>>(tag);
      if (*h != content(e.event(), tag.instance(), words_))
        throw cet::exception("DataFileTest")
            << "product " << p << " of event " << e.id() << " does not hold what was written";
      ++checked_;
    }
    ++events_;
  }

  void endJob() override {
    std::cout << "checked " << checked_ << " products in " << events_ << " events" << std::endl;
  }

 private:
  std::vector<std::string> products_;
  std::size_t words_;
  std::size_t checked_ = 0, events_ = 0;
};

}  // namespace datafiletest

DEFINE_ART_MODULE(datafiletest::DataFileTestCheck)
