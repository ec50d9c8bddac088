// art::TFileService: the job's histogram file. Modules make ROOT objects
// through it,
//   TH1F* h = art::ServiceHandle<art::TFileService>()->make<TH1F>("h", "title", 100, 0., 1.);
// the service owns them, and at the end of the job it writes every object it
// holds, in the order given and under the object's own name, into the file
// named by "fileName" (the art program's -T option sets it), then closes the
// file. Two objects of one name in one directory are kept as two cycles of
// that name (TFile.h). If the job stops early, the objects held so far are
// written when the service is destroyed.
//
// Directories: what a module makes (in its constructor or any callback) goes
// into the directory named after the module's label, titled
// "<label> (<module type>) folder", made in the file on first use; so two
// modules may each make an "h", read back as "a/h" and "b/h". Objects made
// outside any module (by a service, or by the framework) go to the top of
// the file. mkdir gives a sub-directory (TFileDirectory) of that directory,
// with the same make and adopt.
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

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TDirectory;
class TFile;

namespace fhicl {
class ParameterSet;
}

namespace art {

class TFileService;

// A directory of the histogram file, as TFileService::mkdir gives it: a
// small value that stays valid while the service lives. Its path is fixed
// when it is made ("label/name" for a module's sub-directory).
class TFileDirectory {
 public:
  // A new T made from args, kept in this directory; see TFileService::make.
  template <class T, class... Args>
  T* make(Args&&... args);
  // Takes obj over and keeps it in this directory; see TFileService::adopt.
  template <class T>
  T* adopt(std::unique_ptr<T> obj);
  // The sub-directory name of this one; see TFileService::mkdir.
  TFileDirectory mkdir(std::string const& name, std::string const& title = "");
  // The directory's path in the file ("" for the top).
  std::string const& path() const { return path_; }

 private:
  friend class TFileService;
  TFileDirectory(TFileService& service, std::string path)
      : service_(&service), path_(std::move(path)) {}

  TFileService* service_;
  std::string path_;
};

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

  // A new T made from args, kept in the current module's directory (the top
  // outside modules); the service owns it and writes it at the end of the
  // job. Never null. Throws what T's constructor throws, cet::exception
  // "LogicError" once the file is closed (after the end of the job), and
  // "FileWriteError" when the module's directory cannot be made.
  template <class T, class... Args>
  T* make(Args&&... args) {
    return adopt(std::make_unique<T>(std::forward<Args>(args)...));
  }
  // Takes over obj (not null), made elsewhere (e.g. a copy a monitor keeps
  // at the end of a run), and keeps it as make does; returns it. Throws as
  // make does, and cet::exception "LogicError" for a null obj.
  template <class T>
  T* adopt(std::unique_ptr<T> obj) {
    static_assert(std::is_base_of_v<TObject, T>,
                  "TFileService keeps ROOT objects (classes derived from TObject)");
    T* kept = obj.get();
    adoptIn(currentPath(), std::move(obj));
    return kept;
  }
  // The sub-directory name (one level: not empty, no '/' or ';') of the
  // current module's directory (of the top outside modules), made in the
  // file now if it is not there, titled title (name when empty). Throws
  // cet::exception "LogicError" for a bad name or a closed file,
  // "FileWriteError" when the directory cannot be made.
  TFileDirectory mkdir(std::string const& name, std::string const& title = "");

  // The name of the histogram file.
  std::string const& fileName() const { return fileName_; }
  // The directory that make uses now: the current module's label, or ""
  // (the top of the file) outside modules. Never throws.
  std::string currentPath() const;

 private:
  friend class TFileDirectory;
  struct Kept {
    std::unique_ptr<TObject> object;
    std::string path;       // of its directory, "" for the top
    TDirectory* directory;  // belongs to file_
  };

  // Keeps obj in the directory at path, made when missing.
  void adoptIn(std::string const& path, std::unique_ptr<TObject> obj);
  // The sub-directory name of the directory at parent, made when missing.
  TFileDirectory mkdirIn(std::string const& parent, std::string const& name,
                         std::string const& title);
  // The directory at path ("" the top, "label" a module's, "label/sub"),
  // made (with its parents) when missing; throws as adoptIn.
  TDirectory* directory(std::string const& path);
  TDirectory* makeDirectory(std::string const& path, std::string const& title);
  // Writes the objects not written yet, then closes the file; throws
  // cet::exception "FileWriteError" naming an object that cannot be written
  // (called again, it goes on with the objects after that one).
  void writeAndClose();

  std::string fileName_;
  std::unique_ptr<TFile> file_;
  std::map<std::string, TDirectory*> directories_;  // by path; they belong to file_
  std::vector<Kept> objects_;
  std::size_t written_ = 0;
};

template <class T, class... Args>
T* TFileDirectory::make(Args&&... args) {
  return adopt(std::make_unique<T>(std::forward<Args>(args)...));
}

template <class T>
T* TFileDirectory::adopt(std::unique_ptr<T> obj) {
  static_assert(std::is_base_of_v<TObject, T>,
                "TFileService keeps ROOT objects (classes derived from TObject)");
  T* kept = obj.get();
  service_->adoptIn(path_, std::move(obj));
  return kept;
}

}  // namespace art

DECLARE_ART_SERVICE(art::TFileService, LEGACY)

#endif
