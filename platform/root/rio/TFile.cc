/*
 * Puts one TFile interface over two storage forms: ROOT files, read and written through fRoot, and
 * containers, which are only read, through fContainer. Directories are plain indices with 0 for
 * the file itself; the public calls start at 0, while CdIn, GetIn, MkdirIn and WriteIn take the
 * index to start from. Exceptions caught while opening, reading or writing become a printed error
 * with a zombie, null or zero result. Trees and directory objects handed out belong to the file
 * and end with Close.
 */
#include "TFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <exception>
#include <fstream>
#include <utility>

#include "ContainerFile.hh"
#include "FileDirectory.hh"
#include "Messages.hh"
#include "MetaDataTree.hh"
#include "ObjectFromJson.hh"
#include "RootFile.hh"
#include "RootObjectReader.hh"
#include "TTree.h"
#include "cetlib/exception.h"

using tarn::rootlayer::ContainerFile;
using tarn::rootlayer::FileDirectory;
using tarn::rootlayer::printError;
using tarn::rootlayer::RootFile;

namespace {

std::string upper(Option_t* option) {
  std::string s = option ? option : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Expects the option in upper case. Any other word is taken as reading, so a misspelt option does
// not select a mode that creates a file.
RootFile::Mode modeOf(std::string const& option) {
  if (option == "RECREATE") return RootFile::Mode::Recreate;
  if (option == "NEW" || option == "CREATE") return RootFile::Mode::New;
  return RootFile::Mode::Read;
}

// The message of an exception without its category.
std::string messageOf(std::exception const& e) {
  if (auto const* c = dynamic_cast<cet::exception const*>(&e)) return c->explain_self();
  return e.what();
}

// "name;cycle" split into the name and the cycle (0 when no cycle is given).
std::pair<std::string, std::int64_t> splitNameCycle(std::string const& namecycle) {
  std::size_t const semi = namecycle.rfind(';');
  if (semi == std::string::npos) return {namecycle, 0};
  std::string const digits = namecycle.substr(semi + 1);
  // At most nine digits keep std::stoll far from overflow. A suffix that is empty, longer or not
  // numeric stays part of the name: "h;2" gives {"h", 2}, but "h;x" gives {"h;x", 0}.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {namecycle, 0};
  return {namecycle.substr(0, semi), std::stoll(digits)};
}

// Whether the file at path starts as a ROOT file does.
bool startsAsRootFile(std::string const& path) {
  char magic[4] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(magic, sizeof magic) && std::memcmp(magic, "root", sizeof magic) == 0;
}

}  // namespace

TFile::TFile(const char* fname, Option_t* option, const char* ftitle, Int_t compress)
    : TDirectory(fname ? fname : "", ftitle ? ftitle : "") {
  RootFile::Mode const mode = modeOf(upper(option));
  fOption = mode == RootFile::Mode::Read ? "READ" : "CREATE";
  try {
    // Only reading looks at the leading bytes; the creating modes produce the ROOT form. A missing
    // file, or one shorter than four bytes, fails the check and is left to ContainerFile, whose
    // exception then supplies the message.
    if (mode != RootFile::Mode::Read || startsAsRootFile(GetName()))
      fRoot = std::make_unique<RootFile>(GetName(), mode, GetTitle(), compress);
    else
      fContainer = std::make_unique<ContainerFile>(GetName(), ContainerFile::Mode::Read);
  } catch (std::exception const& e) {
    MakeZombie(messageOf(e));
    return;
  }
  // Reached only after a successful open, so a zombie leaves the current directory as it was.
  cd();
}

TFile::~TFile() {
  Close();
}

// The caller owns the file returned. A zombie is deleted here, so null is the only sign of failure
// besides the printed error.
TFile* TFile::Open(const char* fname, Option_t* option, const char* ftitle, Int_t compress) {
  auto* file = new TFile(fname, option, ftitle, compress);
  if (!file->IsZombie()) return file;
  delete file;
  return nullptr;
}

void TFile::MakeZombie(std::string const& why) {
  printError("TFile::TFile", why);
  fBits |= kZombie;
}

Bool_t TFile::IsOpen() const {
  return fContainer != nullptr || fRoot != nullptr;
}

Bool_t TFile::IsWritable() const {
  return fRoot != nullptr && fRoot->writable();
}

Bool_t TFile::cd(const char* path) {
  return CdIn(0, path);
}

TDirectory* TFile::mkdir(const char* name, const char* title, Bool_t returnExistingDirectory) {
  return MkdirIn(0, name, title, returnExistingDirectory);
}

TDirectory* TFile::GetDirectory(const char* path) {
  return GetDirectoryIn(0, path);
}

TObject* TFile::Get(const char* namecycle) {
  return GetIn(0, namecycle);
}

Int_t TFile::WriteTObject(const TObject* obj, const char* name, Option_t* option, Int_t) {
  return WriteIn(0, obj, name, option);
}

TDirectory* TFile::DirectoryAt(int dir) {
  if (dir == 0) return this;
  // Directory objects are made on first request and kept, so repeated calls return the same
  // pointer until Close. Asking for index 3 first grows the vector to four slots and leaves the
  // others null. A nonzero index needs fRoot, which Resolve ensures.
  if (fDirectories.size() <= static_cast<std::size_t>(dir)) fDirectories.resize(dir + 1);
  auto& d = fDirectories[dir];
  if (!d)
    d = std::make_unique<FileDirectory>(*this, dir, fRoot->directoryName(dir).c_str(),
                                        fRoot->directoryTitle(dir).c_str());
  return d.get();
}

int TFile::Resolve(int dir, std::string const& path) const {
  std::string p = path;
  std::size_t const colon = p.find(":/");
  // The leading slash is kept, so that the next line restarts from the top. "file.root:/dir"
  // becomes "/dir": the empty part before the slash is skipped, then "dir" is looked up in
  // directory 0. Without fRoot, only paths made of empty and "." parts resolve.
  if (colon != std::string::npos) p = p.substr(colon + 1);  // "file.root:/dir"
  if (!p.empty() && p[0] == '/') dir = 0;
  std::size_t at = 0;
  while (at <= p.size()) {
    std::size_t const slash = std::min(p.find('/', at), p.size());
    std::string const part = p.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (!fRoot) return -1;
    dir = part == ".." ? fRoot->parent(dir) : fRoot->subdirectory(dir, part);
    if (dir < 0) return -1;
  }
  return dir;
}

Bool_t TFile::CdIn(int dir, const char* path) {
  if (!IsOpen()) {
    printError("TFile::cd", std::string("file ") + GetName() + " is not open");
    return kFALSE;
  }
  int const target = Resolve(dir, path ? path : "");
  // A null path resolves to dir itself, so the path is not null when this message is put together.
  if (target < 0) {
    printError("TFile::cd", std::string("directory \"") + path + "\" does not exist in " +
                                DirectoryAt(dir)->GetName());
    return kFALSE;
  }
  // Index 0 is the TFile itself, not a FileDirectory, so it must not reach the cast below. The
  // qualified call matters as well: a plain cd would find TFile::cd, which comes straight back
  // here.
  if (target == 0) return TDirectory::cd(nullptr);
  return static_cast<FileDirectory*>(DirectoryAt(target))->MakeCurrent();
}

TDirectory* TFile::GetDirectoryIn(int dir, const char* path) {
  if (!IsOpen()) return nullptr;
  int const target = Resolve(dir, path ? path : "");
  return target < 0 ? nullptr : DirectoryAt(target);
}

TDirectory* TFile::MkdirIn(int dir, const char* name, const char* title, Bool_t returnExisting) {
  std::string const path = name ? name : "";
  auto fail = [&](std::string const& why) -> TDirectory* {
    printError("TDirectoryFile::mkdir",
               "directory \"" + path + "\" not made in file " + GetName() + ": " + why);
    return nullptr;
  };
  if (!IsWritable()) return fail("the file is not open for writing");
  if (path.empty() || path.front() == '/' || path.back() == '/')
    return fail("a directory needs a relative name");
  try {
    int cur = dir;
    std::size_t at = 0;
    while (at < path.size()) {
      std::size_t const slash = std::min(path.find('/', at), path.size());
      std::string const part = path.substr(at, slash - at);
      bool const last = slash == path.size();
      at = slash + 1;
      int const existing = fRoot->subdirectory(cur, part);
      if (existing >= 0 && last && !returnExisting) return fail("it exists already");
      // Parents that exist are reused even when returnExisting is false, which concerns the last
      // part alone. For "a/b/c" the title goes to c, and a and b are made with empty titles where
      // they are lacking.
      cur = existing >= 0 ? existing : fRoot->makeDirectory(cur, part, last && title ? title : "");
    }
    return DirectoryAt(cur);
  } catch (std::exception const& e) {
    return fail(messageOf(e));
  }
}

TObject* TFile::GetIn(int dir, const char* namecycle) {
  if (!IsOpen() || namecycle == nullptr) return nullptr;
  auto const [path, cycle] = splitNameCycle(namecycle);
  try {
    if (fContainer) {
      if (auto stored = fContainer->read(path, cycle))
        return tarn::rootlayer::objectFromJson(stored->json, stored->className).release();
      // A stored object called MetaData takes precedence over the tree built here. Each such call
      // builds another tree and lists it in fTrees, so the file owns it, unlike the rebuilt
      // objects, which pass to the caller.
      if (path == "MetaData" && cycle <= 1 && fContainer->isDataFile()) {
        TTree* tree = tarn::rootlayer::makeMetaDataTree(GetName()).release();
        tree->fFile = this;
        fTrees.push_back(tree);
        return tree;
      }
      return nullptr;
    }
    std::size_t const slash = path.rfind('/');
    // The slash stays on the directory part so that "/h" resolves "/", the top, and not an empty
    // path, which would mean dir. A name ending in a slash leaves no object name and returns the
    // directory itself.
    int const d = slash == std::string::npos ? dir : Resolve(dir, path.substr(0, slash + 1));
    std::string const name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (d < 0 || cycle > INT_MAX) return nullptr;
    if (name.empty()) return DirectoryAt(d);
    tarn::rootlayer::RootKey const* key = fRoot->find(d, name, static_cast<int>(cycle));
    if (key == nullptr) return nullptr;
    if (key->directory >= 0) return DirectoryAt(key->directory);
    nlohmann::json const j = tarn::rootlayer::readObject(fRoot->payload(*key), key->className,
                                                         static_cast<std::size_t>(key->keylen));
    return tarn::rootlayer::objectFromJson(j, key->className).release();
  } catch (std::exception const& e) {
    printError("TFile::Get", "object \"" + std::string(namecycle) + "\" of file " + GetName() +
                                 " cannot be read: " + messageOf(e));
  }
  return nullptr;
}

Int_t TFile::WriteIn(int dir, const TObject* obj, const char* name, Option_t* option) {
  std::string const key =
      (name != nullptr && *name != '\0') ? name : (obj != nullptr ? obj->GetName() : "");
  auto fail = [&](std::string const& why) {
    printError("TFile::WriteTObject",
               "object \"" + key + "\" not written to file " + GetName() + ": " + why);
    return 0;
  };
  if (obj == nullptr) return fail("no object given");
  if (!IsOpen()) return fail("the file is not open");
  if (!IsWritable()) return fail("the file is open for reading only");
  std::string const opt = upper(option);
  bool const overwrite =
      opt.find("OVERWRITE") != std::string::npos || opt.find("WRITEDELETE") != std::string::npos;
  try {
    std::size_t const n = fRoot->write(dir, *obj, key, overwrite);
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<Int_t>(n);
  } catch (std::exception const& e) {
    return fail(messageOf(e));
  }
}

Int_t TFile::Write(const char*, Int_t, Int_t) const {
  if (!IsWritable()) {
    printError("TFile::Write", std::string("file ") + GetName() + " is not open for writing");
    return 0;
  }
  try {
    std::size_t const n = fRoot->flush();
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<Int_t>(n);
  } catch (std::exception const& e) {
    printError("TFile::Write", std::string("file ") + GetName() + ": " + messageOf(e));
    return 0;
  }
}

void TFile::Close(Option_t*) {
  if (!IsOpen()) return;
  while (!fTrees.empty()) {
    TTree* tree = fTrees.back();
    // The tree leaves the list and loses its link to the file before it is deleted, so its
    // destruction cannot lead back into the list being emptied.
    fTrees.pop_back();
    tree->fFile = nullptr;
    delete tree;
  }
  fDirectories.clear();
  try {
    if (fContainer) fContainer->close();
    if (fRoot) fRoot->close();
  } catch (std::exception const& e) {
    printError("TFile::Close", std::string("file ") + GetName() + ": " + messageOf(e));
  }
  // Also runs when closing threw, so the file counts as closed afterwards and a later Close, such
  // as the destructor's, returns at once.
  fContainer.reset();
  fRoot.reset();
  LeaveIfCurrent();
}

Bool_t TFile::IsOwnedByFile(const TObject* obj) const {
  if (std::find(fTrees.begin(), fTrees.end(), obj) != fTrees.end()) return true;
  return obj == this || std::any_of(fDirectories.begin(), fDirectories.end(),
                                    [&](auto const& d) { return d.get() == obj; });
}

void TFile::ForgetTree(TTree* tree) {
  fTrees.erase(std::remove(fTrees.begin(), fTrees.end(), tree), fTrees.end());
}
