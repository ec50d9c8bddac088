// Test analyzer that fills histograms through the TFileService, one in each
// kind of place a module can make them:
//   "h"       made in the constructor, filled with `fill` (required) for
//             every event;
//   "events"  made in beginJob in the sub-directory "sub" (mkdir), filled
//             with the event number;
//   "atEnd"   at the end of every run, a copy of "h" as it stands, handed
//             over with adopt (as the monitors keep their histograms).
#include "art/Framework/Core/EDAnalyzer.h"
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Services/Optional/TFileService.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"

#include "TH1F.h"
#include "TH1I.h"

#include <memory>

namespace arttest {

class ArtTestHistogrammer : public art::EDAnalyzer {
 public:
  explicit ArtTestHistogrammer(fhicl::ParameterSet const& ps)
      : fill_(ps.get<double>("fill")),
        h_(tfs_->make<TH1F>("h", ("filled by " + moduleLabel()).c_str(), 10, 0., 10.)) {}

  void beginJob() override {
    events_ = tfs_->mkdir("sub", "events seen").make<TH1I>("events", "event numbers", 10, 0., 10.);
  }
  void analyze(art::Event const& e) override {
    h_->Fill(fill_);
    events_->Fill(e.event());
  }
  void endRun(art::Run const&) override {
    auto copy = std::make_unique<TH1F>(*h_);
    copy->SetName("atEnd");
    tfs_->adopt(std::move(copy));
  }

 private:
  art::ServiceHandle<art::TFileService> tfs_;
  double fill_;
  TH1F* h_;
  TH1I* events_ = nullptr;
};

}  // namespace arttest

DEFINE_ART_MODULE(arttest::ArtTestHistogrammer)
