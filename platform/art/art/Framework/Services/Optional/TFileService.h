// art::TFileService: the job's histogram file. Modules make ROOT objects
// through it,
//   TH1F* h = art::ServiceHandle<art::TFileService>()->make<TH1F>("h", "title", 100, 0., 1.);
// the service owns them, and at the end of the job it writes every object it
// made, in the order made and under the object's own name, into the file
// named by "fileName" (the art program's -T option sets it), then closes the
// file. Two objects of one name are kept as two cycles of that name (TFile.h).
// If the job stops early, the objects made so far are written when the
// service is destroyed.
//
// Configuration: services: { TFileService: { fileName: "hists.root" } }.
// The file is created (replacing a file at that path) when the service is
// made, so a path that cannot be written ends the job before any event.
// Delivered as the service plug-in
// libart_Framework_Services_Optional_TFileService_service.so, which modules
// that use the service link. Use on the framework's thread only.
#ifndef art_Framework_Services_Optional_TFileService_h
#define art_Framework_Services_Optional_TFileService_h

#include "art/Framework/Services/Registry/ActivityRegistry.h"
#include "art/Framework/Services/Registry/ServiceMacros.h"

#include "TObject.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TFile;

namespace fhicl {
class ParameterSet;
}

namespace art {

class TFileService {
 public:
  // Reads "fileName" (required, not empty) and creates the file; throws
  // cet::exception "Configuration" or "FileOpenError".
  TFileService(fhicl::ParameterSet const& ps, ActivityRegistry& reg);
  TFileService(TFileService const&) = delete;
  TFileService& operator=(TFileService const&) = delete;
  // Writes what is not written yet (reporting failures on standard error),
  // closes the file and deletes the objects.
  ~TFileService();

  // A new T made from args; the service owns it and writes it at the end of
  // the job. Never null.
  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_base_of_v<TObject, T>, "TFileService makes ROOT objects (classes derived from TObject)");
    auto obj = std::make_unique<T>(std::forward<Args>(args)...);
    T* p = obj.get();
    adopt(std::move(obj));
    return p;
  }

  // The name of the histogram file.
  std::string const& fileName() const { return fileName_; }

 private:
  void adopt(std::unique_ptr<TObject> obj);
  // Writes the objects not written yet, then closes the file; throws
  // cet::exception "FileWriteError" naming an object that cannot be written.
  void writeAndClose();

  std::string fileName_;
  std::unique_ptr<TFile> file_;
  std::vector<std::unique_ptr<TObject>> objects_;
  std::size_t written_ = 0;
};

}  // namespace art

DECLARE_ART_SERVICE(art::TFileService, LEGACY)

#endif
