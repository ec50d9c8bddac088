#include "art/Framework/Services/Optional/TFileService.h"

#include "DisplayFiles.h"
#include "TFile.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <exception>
#include <iostream>

namespace art {

TFileService::TFileService(fhicl::ParameterSet const& ps, ActivityRegistry& reg)
    : fileName_(ps.get<std::string>("fileName")) {
  if (fileName_.empty())
    throw cet::exception("Configuration")
        << "TFileService: fileName is empty; give the histogram file's name";
  file_ = std::make_unique<TFile>(fileName_.c_str(), "RECREATE");
  if (file_->IsZombie())
    throw cet::exception("FileOpenError") << "TFileService: the histogram file '" << fileName_
                                          << "' cannot be created (the reason is reported above)";
  // The live display (when the job has one) shows this file in its file browser.
  tarn::rootlayer::browseFile(fileName_);
  reg.sPostEndJob.watch(this, &TFileService::writeAndClose);
}

TFileService::~TFileService() {
  try {
    writeAndClose();
  } catch (std::exception const& e) {
    std::cerr << "TFileService: " << e.what() << '\n';
  }
}

void TFileService::adopt(std::unique_ptr<TObject> obj) {
  objects_.push_back(std::move(obj));
}

void TFileService::writeAndClose() {
  if (!file_) return;
  for (; written_ < objects_.size(); ++written_) {
    TObject const& obj = *objects_[written_];
    if (file_->WriteTObject(&obj) <= 0)
      throw cet::exception("FileWriteError") << "TFileService: object '" << obj.GetName()
                                             << "' cannot be written into the histogram file '"
                                             << fileName_ << "' (the reason is reported above)";
  }
  file_->Close();
  file_.reset();
}

}  // namespace art

DEFINE_ART_SERVICE(art::TFileService)
