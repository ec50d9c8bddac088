// TarnTestCompare: a test analyzer that compares two fragment vectors of the
// same event bit for bit (for example the raw fragments and the ones a
// decompressor rebuilt): count, and per fragment the sequence ID, fragment ID,
// metadata words and payload words. The fragment type and time stamp are not
// compared: a compressed product does not keep them.
// Every difference prints "TestCompare differ <event> <index> <what>"; the end
// of the job prints "TestCompare <actual> events <n> fragments <m> differing
// <d>" and throws cet::exception "FragmentMismatch" when d is not 0.
//
// Configuration:
//   expected (required)   tag of the reference fragments
//   actual   (required)   tag of the fragments checked against them
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Principal/Event.h"
#include "art/Framework/Principal/Handle.h"
#include "artdaq-core/Data/Fragment.hh"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace tarn {

class TarnTestCompare : public art::EDAnalyzer {
 public:
  explicit TarnTestCompare(fhicl::ParameterSet const& ps)
      : expected_(ps.get<std::string>("expected")), actual_(ps.get<std::string>("actual")) {}

  void analyze(art::Event const& e) override {
    art::Handle<std::vector<artdaq::Fragment>> want;
    art::Handle<std::vector<artdaq::Fragment>> got;
    e.getByLabel(expected_, want);
    e.getByLabel(actual_, got);
    ++events_;
    if (want->size() != got->size()) {
      differ(e, 0, "count " + std::to_string(want->size()) + " vs " + std::to_string(got->size()));
      return;
    }
    for (std::size_t i = 0; i < want->size(); ++i) {
      ++fragments_;
      std::string const what = difference((*want)[i], (*got)[i]);
      if (!what.empty()) differ(e, i, what);
    }
  }

  void endJob() override {
    std::cout << "TestCompare " << actual_ << " events " << events_ << " fragments " << fragments_
              << " differing " << differing_ << "\n";
    std::cout.flush();
    if (differing_ != 0)
      throw cet::exception("FragmentMismatch")
          << differing_ << " fragments of " << actual_ << " differ from " << expected_;
  }

 private:
  static std::string difference(artdaq::Fragment const& a, artdaq::Fragment const& b) {
    if (a.sequenceID() != b.sequenceID()) return "sequence ID";
    if (a.fragmentID() != b.fragmentID()) return "fragment ID";
    if (a.sizeBytesMetadata() != b.sizeBytesMetadata()) return "metadata size";
    if (a.hasMetadata() &&
        std::memcmp(a.dataBegin() - a.sizeBytesMetadata() / 8,
                    b.dataBegin() - b.sizeBytesMetadata() / 8, a.sizeBytesMetadata()) != 0)
      return "metadata";
    if (a.dataSize() != b.dataSize())
      return "payload size " + std::to_string(a.dataSize()) + " vs " + std::to_string(b.dataSize());
    if (!std::equal(a.dataBegin(), a.dataEnd(), b.dataBegin())) return "payload";
    return std::string();
  }

  void differ(art::Event const& e, std::size_t i, std::string const& what) {
    ++differing_;
    std::cout << "TestCompare differ " << e.event() << " " << i << " " << what << "\n";
  }

  art::InputTag expected_;
  art::InputTag actual_;
  std::size_t events_ = 0;
  std::size_t fragments_ = 0;
  std::size_t differing_ = 0;
};

}  // namespace tarn

DEFINE_ART_MODULE(tarn::TarnTestCompare)
