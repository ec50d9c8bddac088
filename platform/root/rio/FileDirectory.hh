// FileDirectory: a sub-directory of a TFile (ROOT's TDirectoryFile), as
// mkdir, cd, GetDirectory and Get return it. It holds no state of its own:
// every operation is the file's, on the directory's number. It belongs to
// its file, which deletes it when it closes.
#ifndef tarn_rootlayer_FileDirectory_hh
#define tarn_rootlayer_FileDirectory_hh

#include "TFile.h"

namespace tarn::rootlayer {

class FileDirectory : public TDirectory {
 public:
  FileDirectory(TFile& file, int index, const char* name, const char* title)
      : TDirectory(name, title), fFile(file), fIndex(index) {}

  const char* ClassName() const override { return "TDirectoryFile"; }
  // See TDirectory; all throw nothing and report errors on standard error.
  Bool_t cd(const char* path = nullptr) override { return fFile.CdIn(fIndex, path); }
  TDirectory* mkdir(const char* name, const char* title = "",
                    Bool_t returnExisting = kFALSE) override {
    return fFile.MkdirIn(fIndex, name, title, returnExisting);
  }
  TDirectory* GetDirectory(const char* path) override { return fFile.GetDirectoryIn(fIndex, path); }
  TObject* Get(const char* namecycle) override { return fFile.GetIn(fIndex, namecycle); }
  Int_t WriteTObject(const TObject* obj, const char* name = nullptr, Option_t* option = "",
                     Int_t = 0) override {
    return fFile.WriteIn(fIndex, obj, name, option);
  }
  Bool_t IsWritable() const override { return fFile.IsWritable(); }
  TFile* GetFile() const { return &fFile; }

  // Makes this directory current (the path already resolved by the file).
  Bool_t MakeCurrent() { return TDirectory::cd(nullptr); }

 protected:
  Bool_t IsOwnedByFile(const TObject* obj) const override { return fFile.IsOwnedByFile(obj); }

 private:
  TFile& fFile;
  int fIndex;
};

}  // namespace tarn::rootlayer

#endif
