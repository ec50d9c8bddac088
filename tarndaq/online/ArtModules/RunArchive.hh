// RunArchive: keeps what a monitor showed during a run in the job's histogram
// file. At the end of a run the monitor hands copies of its histograms and
// graphs to the TFileService, which writes them into its file at the end of
// the job (also a job stopped early, or ended with the page's Quit), under
// the names given here, in the directory of the monitor's module label; a
// name met again in a later run becomes the next cycle of that name. A job
// without a TFileService keeps nothing: that is logged once per module.
#ifndef tarndaq_online_ArtModules_RunArchive_hh
#define tarndaq_online_ArtModules_RunArchive_hh

#include "art/Framework/Services/Optional/TFileService.h"
#include "art/Framework/Services/Registry/ServiceHandle.h"
#include "cetlib/exception.h"
#include "messagefacility/MessageLogger/MessageLogger.h"

#include <string>

namespace tarn {

class RunArchive {
 public:
  // category names the module in the log line.
  explicit RunArchive(std::string category) : category_(std::move(category)) {}

  // Hands a copy of obj, renamed to name when name is not empty, to the job's
  // TFileService. Returns false (logging it the first time) when the job has
  // no TFileService. Never throws for a missing service.
  template <class T>
  bool keep(T const& obj, std::string const& name = "") {
    art::TFileService* tfs = service();
    if (tfs == nullptr) return false;
    T* copy = tfs->make<T>(obj);
    if (!name.empty()) copy->SetName(name.c_str());
    return true;
  }

 private:
  art::TFileService* service() {
    try {
      art::ServiceHandle<art::TFileService> tfs;
      return &*tfs;
    } catch (cet::exception const& e) {
      if (!reported_)
        mf::LogWarning(category_) << "the job has no TFileService: the histograms of the run are "
                                     "not kept in a histogram file ("
                                  << e.category() << ")";
      reported_ = true;
      return nullptr;
    }
  }

  std::string category_;
  bool reported_ = false;
};

}  // namespace tarn

#endif
