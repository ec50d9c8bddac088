/*
 * Keeps track of the current directory and provides the behaviour of one that belongs to no file:
 * lookups find nothing, and making a subdirectory or writing an object reports an error. One
 * pointer, held in current(), is shared by all directories. It starts out null, is filled with the
 * memory directory on first use, and is moved on when the directory it points to is destroyed.
 */
#include "TDirectory.h"

#include <string>

#include "Messages.hh"

namespace {

TDirectory*& current() {
  static TDirectory* dir = nullptr;
  return dir;
}

}  // namespace

TDirectory::TDirectory(const char* name, const char* title) : TNamed(name, title) {}

TDirectory::~TDirectory() {
  LeaveIfCurrent();
}

Bool_t TDirectory::cd(const char* path) {
  // Without a path, this directory becomes the current one; with one, the call fails and the
  // current directory stays as it was.
  if (path != nullptr && *path != '\0') {
    // ClassName() puts the name of the object's own class in the message where a derived class
    // overrides it.
    tarn::rootlayer::printError(
        std::string(ClassName()) + "::cd",
        std::string("directory \"") + path + "\" does not exist in " + GetName());
    return kFALSE;
  }
  current() = this;
  return kTRUE;
}

TObject* TDirectory::Get(const char*) {
  return nullptr;
}

TDirectory* TDirectory::mkdir(const char* name, const char*, Bool_t) {
  tarn::rootlayer::printError(std::string(ClassName()) + "::mkdir",
                              std::string("directory \"") + (name ? name : "") +
                                  "\" cannot be made in " + GetName() +
                                  ", which is not a directory of a file");
  return nullptr;
}

TDirectory* TDirectory::GetDirectory(const char* path) {
  std::string const p = path ? path : "";
  // Only the directory itself can be found, by an empty path, a null one or a dot; anything else
  // gives null without a message.
  return (p.empty() || p == ".") ? this : nullptr;
}

Int_t TDirectory::WriteTObject(const TObject* obj, const char*, Option_t*, Int_t) {
  tarn::rootlayer::printError(std::string(ClassName()) + "::WriteTObject",
                              std::string("the current directory (") + GetName() +
                                  ") is not associated with a file; the object (" +
                                  (obj ? obj->GetName() : "null") + ") has not been written");
  return 0;
}

TDirectory* TDirectory::CurrentDirectory() {
  if (current() == nullptr) current() = MemoryDirectory();
  return current();
}

TDirectory* TDirectory::MemoryDirectory() {
  // Never destroyed: objects destroyed at exit may still look for it.
  static TDirectory* memory = new TDirectory("Rint", "memory directory");
  return memory;
}

void TDirectory::LeaveIfCurrent() {
  // Falls back to the memory directory, so current() is not left pointing to a destroyed object.
  // The memory directory cannot fall back on itself, so it leaves null, which CurrentDirectory
  // fills again when next asked.
  if (current() == this) current() = (this == MemoryDirectory()) ? nullptr : MemoryDirectory();
}

Int_t TObject::Write(const char* name, Int_t option, Int_t bufsize) const {
  return gDirectory->WriteTObject(
      this, name, (option & (kOverwrite | kWriteDelete)) ? "overwrite" : "", bufsize);
}
