// DaqTestSameFragments: a test analyzer that checks, in every event, that two
// products of digitizer fragments (`a` and `b`, labels of the same instance
// `instance`) hold the same fragments: as many, with equal sequence IDs,
// fragment IDs and payload words. The data of a DAQ run compressed by its
// event builders and decompressed afterwards must equal the raw fragments
// kept beside them. Throws cet::exception "FragmentMismatch" at the first
// difference, naming the event and the fragment.
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarndaqtest {

class DaqTestSameFragments : public art::EDAnalyzer {
 public:
  explicit DaqTestSameFragments(fhicl::ParameterSet const& ps)
      : a_(ps.get<std::string>("a")),
        b_(ps.get<std::string>("b")),
        instance_(ps.get<std::string>("instance")) {}

  void analyze(art::Event const& e) override {
    auto const& a = *e.getValidHandle<std::vector<artdaq::Fragment>>(art::InputTag(a_, instance_));
    auto const& b = *e.getValidHandle<std::vector<artdaq::Fragment>>(art::InputTag(b_, instance_));
    if (a.size() != b.size())
      throw cet::exception("FragmentMismatch")
          << "event " << e.id() << ": " << a.size() << " fragments in " << a_ << ", " << b.size()
          << " in " << b_;
    for (std::size_t i = 0; i < a.size(); ++i) {
      bool const same = a[i].sequenceID() == b[i].sequenceID() &&
                        a[i].fragmentID() == b[i].fragmentID() &&
                        a[i].dataSize() == b[i].dataSize() &&
                        std::equal(a[i].dataBegin(), a[i].dataEnd(), b[i].dataBegin());
      if (!same)
        throw cet::exception("FragmentMismatch") << "event " << e.id() << ": fragment " << i
                                                 << " of " << a_ << " and " << b_ << " differ";
    }
  }

 private:
  std::string a_, b_, instance_;
};

}  // namespace tarndaqtest

DEFINE_ART_MODULE(tarndaqtest::DaqTestSameFragments)
