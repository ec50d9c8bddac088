// TDirectory: a place where objects are written and read by name. The process
// starts in a memory directory, "Rint", that belongs to no file: writing there
// reports an error and writes nothing, reading finds nothing. Opening a TFile
// (or calling its cd()) makes the file the current directory, gDirectory, which
// TObject::Write writes into; when the current directory closes or is
// destroyed, the memory directory is current again.
// Objects are not attached to directories (unlike ROOT): nothing is written
// unless it is written explicitly. One thread at a time, like the whole layer.
#ifndef ROOT_TDirectory
#define ROOT_TDirectory

#include "TNamed.h"

class TDirectory : public TNamed {
 public:
  TDirectory(const char* name, const char* title);
  TDirectory(TDirectory const&) = delete;
  TDirectory& operator=(TDirectory const&) = delete;
  // Makes the memory directory current when this one is.
  ~TDirectory() override;

  const char* ClassName() const override { return "TDirectory"; }
  // Makes this directory the current one. Sub-directories exist only in
  // files (TFile): here a non-empty path is refused (error on standard
  // error, false).
  virtual Bool_t cd(const char* path = nullptr);
  // Makes the sub-directory name (one level: no '/') and returns it; an
  // existing one is returned with returnExistingDirectory, else refused.
  // Null after an error on standard error (always, outside a file).
  virtual TDirectory* mkdir(const char* name, const char* title = "",
                            Bool_t returnExistingDirectory = kFALSE);
  // The directory at path ("a/b" from this one, "/a" from the top of the
  // file, ".." the parent; this one for "" or "."), or null when there is
  // none. Directories belong to their file.
  virtual TDirectory* GetDirectory(const char* path);
  // The object stored under namecycle ("name" or "name;cycle", the highest
  // cycle when none is given), or null. Histograms and graphs are new objects
  // that the caller owns; trees belong to their file.
  virtual TObject* Get(const char* namecycle);
  // Get, then a dynamic_cast to T; an object of another class is deleted and
  // ptr set to null.
  template <class T>
  void GetObject(const char* namecycle, T*& ptr) {
    TObject* obj = Get(namecycle);
    ptr = dynamic_cast<T*>(obj);
    if (ptr == nullptr && obj != nullptr && !IsOwnedByFile(obj)) delete obj;
  }
  // Writes obj under name (obj's own name when null) as a new cycle; option
  // "overwrite" (any case) first removes the earlier cycles of that name.
  // Returns the bytes written, or 0 after reporting why nothing was written.
  virtual Int_t WriteTObject(const TObject* obj, const char* name = nullptr, Option_t* option = "",
                             Int_t bufsize = 0);
  // Whether objects can be written here.
  virtual Bool_t IsWritable() const { return kFALSE; }

  // The current directory; never null.
  static TDirectory* CurrentDirectory();
  // The memory directory "Rint".
  static TDirectory* MemoryDirectory();

 protected:
  // Whether obj (returned by Get) stays owned by this directory.
  virtual Bool_t IsOwnedByFile(const TObject*) const { return kFALSE; }
  // Makes the memory directory current when this one is.
  void LeaveIfCurrent();
};

#define gDirectory (TDirectory::CurrentDirectory())

#endif
