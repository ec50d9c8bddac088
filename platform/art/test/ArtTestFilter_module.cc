// Test filter: passes the events whose number modulo "modulus" (required)
// is "remainder" (0). "log": callback log file.
#include "ArtTestLog.h"

#include "art/Framework/Core/EDFilter.h"
#include "art/Framework/Core/ModuleMacros.h"

namespace arttest {

class ArtTestFilter : public art::EDFilter {
 public:
  explicit ArtTestFilter(fhicl::ParameterSet const& ps)
      : modulus_(ps.get<unsigned>("modulus")),
        remainder_(ps.get<unsigned>("remainder", 0)),
        log_(ps.get<std::string>("log", "")) {}

  bool filter(art::Event& e) override {
    bool const pass = modulus_ != 0 && e.event() % modulus_ == remainder_;
    logLine(log_,
            moduleLabel() + " filter " + std::to_string(e.event()) + (pass ? " pass" : " reject"));
    return pass;
  }

 private:
  unsigned modulus_;
  unsigned remainder_;
  std::string log_;
};

}  // namespace arttest

DEFINE_ART_MODULE(arttest::ArtTestFilter)
