// DataFileTestFilter: a filter for the data-file tests that passes the
// events whose number is a multiple of "modulus" (default 2).
#include "art/Framework/Core/ModuleMacros.h"

namespace datafiletest {

class DataFileTestFilter : public art::EDFilter {
 public:
  explicit DataFileTestFilter(fhicl::ParameterSet const& ps)
      : modulus_(ps.get<unsigned>("modulus", 2)) {}

  bool filter(art::Event& e) override { return modulus_ != 0 && e.event() % modulus_ == 0; }

 private:
  unsigned modulus_;
};

}  // namespace datafiletest

DEFINE_ART_MODULE(datafiletest::DataFileTestFilter)
