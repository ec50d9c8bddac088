/*
 * Holds the job's ROOT histogram file open from construction until the end of the job. Directories
 * are made on first use and cached by slash-separated path, while adopted objects stay in memory,
 * each paired with its directory. One pass writes them in adoption order and closes the file; it
 * runs on sPostEndJob, and the destructor repeats the call to finish whatever is left.
 */
#include "art/Framework/Services/Optional/TFileService.h"

#include "DisplayFiles.h"
#include "TFile.h"
#include "art/Framework/Core/ModuleBase.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include <exception>
#include <iostream>

namespace art {
namespace {

// A '/' would add a level to the cached path, and ROOT reads ';' in a name as the start of a cycle
// number.
void checkName(std::string const& name, std::string const& fileName) {
  if (name.empty() || name.find_first_of("/;") != std::string::npos)
    throw cet::exception("LogicError")
        << "TFileService: '" << name << "' is not a directory name for the histogram file '"
        << fileName << "' (one level: not empty, no '/' or ';')";
}

// The title of a directory made on first use: the module's own folder when
// it is the current module's, else the directory's name.
std::string defaultTitle(std::string const& path) {
  ModuleDescription const* md = currentModule();
  // While a module labelled "ana" with name "Ana" runs, path "ana" gives "ana (Ana) folder", but
  // "ana/hits" gives "hits".
  if (md != nullptr && md->moduleLabel == path)
    return md->moduleLabel + " (" + md->moduleName + ") folder";
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

TFileDirectory TFileDirectory::mkdir(std::string const& name, std::string const& title) {
  return service_->mkdirIn(path_, name, title);
}

TFileService::TFileService(fhicl::ParameterSet const& ps, ActivityRegistry& reg)
    : fileName_(ps.get<std::string>("fileName")) {
  if (fileName_.empty())
    throw cet::exception("Configuration")
        << "TFileService: fileName is empty; give the histogram file's name";
  file_ = std::make_unique<TFile>(fileName_.c_str(), "RECREATE");
  if (file_->IsZombie())
    throw cet::exception("FileOpenError") << "TFileService: the histogram file '" << fileName_
                                          << "' cannot be created (the reason is reported above)";
  // The empty path stands for the file itself, so directory("") stops at this entry and makes
  // nothing.
  directories_[""] = file_.get();
  // The live display (when the job has one) shows this file in its file browser.
  tarn::rootlayer::browseFile(fileName_);
  reg.sPostEndJob.watch(this, &TFileService::writeAndClose);
}

TFileService::~TFileService() {
  // An exception leaving a destructor would end the program, so a failed write is only printed
  // here; at sPostEndJob it is thrown to the signal's caller.
  try {
    writeAndClose();
  } catch (std::exception const& e) {
    std::cerr << "TFileService: " << e.what() << '\n';
  }
}

std::string TFileService::currentPath() const {
  ModuleDescription const* md = currentModule();
  return md != nullptr ? md->moduleLabel : std::string();
}

TFileDirectory TFileService::mkdir(std::string const& name, std::string const& title) {
  return mkdirIn(currentPath(), name, title);
}

TFileDirectory TFileService::mkdirIn(std::string const& parent, std::string const& name,
                                     std::string const& title) {
  checkName(name, fileName_);
  std::string const path = parent.empty() ? name : parent + "/" + name;
  // For a path already made, the title passed now is ignored.
  if (directories_.count(path) == 0) {
    directory(parent);  // checks that the file is open, makes the parent
    makeDirectory(path, title.empty() ? name : title);
  }
  return TFileDirectory(*this, path);
}

void TFileService::adoptIn(std::string const& path, std::unique_ptr<TObject> obj) {
  if (!obj)
    throw cet::exception("LogicError")
        << "TFileService: a null object was given for the histogram file '" << fileName_ << "'";
  TDirectory* dir = directory(path);
  objects_.push_back(Kept{std::move(obj), path, dir});
}

TDirectory* TFileService::directory(std::string const& path) {
  if (!file_)
    throw cet::exception("LogicError")
        << "TFileService: the histogram file '" << fileName_
        << "' is already written and closed (the job has ended); nothing more goes into it";
  auto const it = directories_.find(path);
  if (it != directories_.end()) return it->second;
  std::size_t const slash = path.rfind('/');
  // For "a/b/c" this makes "a", then "a/b"; makeDirectory needs the parent cached, since at()
  // throws without it.
  if (slash != std::string::npos) directory(path.substr(0, slash));
  return makeDirectory(path, defaultTitle(path));
}

TDirectory* TFileService::makeDirectory(std::string const& path, std::string const& title) {
  std::size_t const slash = path.rfind('/');
  TDirectory* parent =
      slash == std::string::npos ? file_.get() : directories_.at(path.substr(0, slash));
  std::string const name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  TDirectory* dir = parent->mkdir(name.c_str(), title.c_str(), kTRUE);
  if (dir == nullptr)
    throw cet::exception("FileWriteError")
        << "TFileService: the directory '" << path << "' cannot be made in the histogram file '"
        << fileName_ << "' (the reason is reported above)";
  directories_[path] = dir;
  return dir;
}

void TFileService::writeAndClose() {
  if (!file_) return;
  // The position is kept between calls: if the second of three objects fails, written_ goes from 1
  // to 2 before the throw, and the next call writes the third and closes the file.
  for (; written_ < objects_.size(); ++written_) {
    Kept const& kept = objects_[written_];
    if (kept.directory->WriteTObject(kept.object.get()) <= 0) {
      ++written_;  // a second call goes on with the next objects
      throw cet::exception("FileWriteError")
          << "TFileService: object '" << kept.object->GetName() << "' (directory '"
          << (kept.path.empty() ? std::string("/") : kept.path)
          << "') cannot be written into the histogram file '" << fileName_
          << "' (the reason is reported above)";
    }
  }
  // Closing deletes the file's TDirectory objects, so the cached pointers go first. The null file_
  // then makes further calls return at once and directory() throw.
  directories_.clear();
  file_->Close();
  file_.reset();
}

}  // namespace art

DEFINE_ART_SERVICE(art::TFileService)
