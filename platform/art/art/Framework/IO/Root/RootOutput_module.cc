// RootOutput: the output module that writes the events passing its paths,
// with the products it keeps, into one data file (DataFileWriter). Each
// event is committed as it is written, so a job that stops early, killed or
// failing, leaves a file with every event written before.
//
// Configuration: fileName (required; the art program's -o sets it) and the
// outputCommands and SelectEvents of every output module. The file is
// created, replacing any file of that name, at the start of the job.
#include "art/Framework/Core/ModuleMacros.h"
#include "art/Framework/Core/OutputModule.h"
#include "art/Framework/IO/Root/DataFileWriter.h"

#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace art {

class RootOutput : public OutputModule {
 public:
  explicit RootOutput(fhicl::ParameterSet const& ps)
      : OutputModule(ps), fileName_(ps.get<std::string>("fileName")) {
    if (fileName_.empty())
      throw cet::exception("Configuration")
          << "output module '" << moduleLabel() << "': fileName is empty";
  }

  void beginJob() override {
    writer_ = std::make_unique<DataFileWriter>(fileName_);
    for (auto const& d : keptProducts()) ids_[d] = writer_->addProduct(d);
  }

  void beginRun(RunPrincipal const& rp) override {
    writer_->writeProcessHistory(rp.processHistory());
    writer_->writeRun(rp.id());
  }

  void beginSubRun(SubRunPrincipal const& sp) override {
    writer_->writeProcessHistory(sp.processHistory());
    writer_->writeSubRun(sp.id());
  }

  void write(EventPrincipal const& ep) override {
    writer_->writeProcessHistory(ep.processHistory());
    writer_->writeRun(ep.id().runID());
    writer_->writeSubRun(ep.id().subRunID());
    std::vector<DataFileWriter::StoredProduct> products;
    forEachKeptProduct(ep, [&](ProductDescription const& d, EDProduct const& p) {
      products.push_back(DataFileWriter::StoredProduct{idOf(d), productBytes(d, p)});
    });
    writer_->writeEvent(ep.id(), products);
  }

  void endJob() override {
    std::uint64_t const events = writer_->events();
    writer_->close();
    mf::LogInfo("RootOutput") << "wrote " << events << " events to data file '" << fileName_ << "'";
  }

 private:
  // The file's id of a product; products the job did not declare up front
  // are added to the file's product list when first seen.
  std::int64_t idOf(ProductDescription const& d) {
    auto it = ids_.find(d);
    if (it != ids_.end()) return it->second;
    return ids_[d] = writer_->addProduct(d);
  }

  std::string fileName_;
  std::unique_ptr<DataFileWriter> writer_;
  std::map<ProductDescription, std::int64_t> ids_;
};

}  // namespace art

DEFINE_ART_MODULE(art::RootOutput)
