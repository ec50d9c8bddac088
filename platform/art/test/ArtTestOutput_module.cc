// Test output module: writes a text record of what it is given to
// "fileName" (required): "kept <product>" at the start of the job, then per
// run, subrun and event a line; an event line lists each kept product as
// "label:instance:process=<bytes>B" after checking that its bytes read back
// through the dictionary give the same bytes again.
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Core/OutputModule.h"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"

#include "cetlib/exception.h"

#include <fstream>

namespace arttest {

class ArtTestOutput : public art::OutputModule {
 public:
  explicit ArtTestOutput(fhicl::ParameterSet const& ps)
      : art::OutputModule(ps), out_(ps.get<std::string>("fileName")) {
    if (!out_)
      throw cet::exception("FileOpenError") << "cannot write " << ps.get<std::string>("fileName");
  }

  void beginJob() override {
    for (auto const& d : keptProducts()) out_ << "kept " << d << '\n';
  }
  void beginRun(art::RunPrincipal const& rp) override {
    out_ << "beginRun " << rp.id().run() << '\n';
  }
  void endRun(art::RunPrincipal const& rp) override { out_ << "endRun " << rp.id().run() << '\n'; }
  void beginSubRun(art::SubRunPrincipal const& sp) override {
    out_ << "beginSubRun " << sp.id().subRun() << '\n';
  }
  void write(art::EventPrincipal const& ep) override {
    out_ << "event " << ep.id().run() << ' ' << ep.id().subRun() << ' ' << ep.id().event();
    forEachKeptProduct(ep, [this](art::ProductDescription const& d, art::EDProduct const& p) {
      std::vector<unsigned char> const bytes = productBytes(d, p);
      auto back = art::DictionaryRegistry::instance().read(d.typeName, bytes.data(), bytes.size());
      if (productBytes(d, *back) != bytes)
        throw cet::exception("TestFailure") << "product " << d << " does not read back";
      out_ << ' ' << d.moduleLabel << ':' << d.instance << ':' << d.processName << '='
           << bytes.size() << 'B';
    });
    out_ << '\n';
    out_.flush();
  }

 private:
  std::ofstream out_;
};

}  // namespace arttest

DEFINE_ART_MODULE(arttest::ArtTestOutput)
