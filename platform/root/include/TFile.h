// TFile: a file of named objects. It is kept in the same SQLite container as
// the framework's data files (application_id "tart", format version 1):
// objects are stored in ROOT's JSON form (TBufferJSON) in the table
//   Objects(name, cycle, class_name, title, json)
// one row per written cycle, and Get rebuilds TH1F, TH1I, TH2F and TGraph from
// it (the fit functions stored with a histogram are not rebuilt: their code
// is not in the file). A TFile opened on an art data file also shows the tree
// "MetaData", whose branch "FileIndex" has one entry: the file's art::FileIndex.
//
// Options: "" or "READ" reads an existing file; "RECREATE" creates the file,
// replacing one that is there; "NEW" or "CREATE" creates it only when nothing
// is there (any case; another option is taken as "READ", as in ROOT).
// Files are hostile: a file that is missing, not a container, of another
// container version or damaged gives a zombie TFile (IsZombie) after an error
// on standard error, and nothing more is read from it; a damaged object gives
// an error and a null Get.
//
// Ownership: objects returned by Get belong to the caller; trees belong to the
// file, which deletes those still alive when it closes. Histograms are never
// attached to a file: write each one explicitly (WriteTObject, or
// TObject::Write while the file is the current directory). Every write is
// committed before it returns. One thread at a time.
#ifndef ROOT_TFile
#define ROOT_TFile

#include <memory>
#include <string>
#include <vector>

#include "TDirectory.h"

class TTree;

namespace tarn::rootlayer {
class ContainerFile;
}

class TFile : public TDirectory {
 public:
  // Opens (or creates, see the options above) the file fname and makes it the
  // current directory; ftitle and compress are accepted for ROOT's signature.
  TFile(const char* fname, Option_t* option = "", const char* ftitle = "", Int_t compress = 1);
  // Closes the file.
  ~TFile() override;

  // A new TFile, or null (after the error) when it would be a zombie.
  static TFile* Open(const char* fname, Option_t* option = "", const char* ftitle = "", Int_t compress = 1);

  const char* ClassName() const override { return "TFile"; }
  // True when the file could not be opened or created.
  Bool_t IsZombie() const { return TestBit(kZombie); }
  // True from a successful opening until Close.
  Bool_t IsOpen() const;
  Bool_t IsWritable() const override;
  // "READ" or "CREATE" (after RECREATE, NEW or CREATE).
  Option_t* GetOption() const { return fOption.c_str(); }

  Bool_t cd(const char* path = nullptr) override;
  // See TDirectory::Get; "MetaData" on an art data file is a TTree owned by
  // the file. Null on a zombie or closed file.
  TObject* Get(const char* namecycle) override;
  // See TDirectory::WriteTObject; fails on a file opened for reading.
  Int_t WriteTObject(const TObject* obj, const char* name = nullptr, Option_t* option = "",
                     Int_t bufsize = 0) override;
  // Every write is already committed, and no object is held in memory for
  // the file, so there is nothing left to write: returns 0 (an error when the
  // file is not open for writing).
  Int_t Write(const char* name = nullptr, Int_t option = 0, Int_t bufsize = 0) const override;
  // Closes the file: deletes its trees, releases the container and, when the
  // file is the current directory, makes the memory directory current. A
  // failure to close a written file cleanly is reported on standard error.
  virtual void Close(Option_t* option = "");

 protected:
  Bool_t IsOwnedByFile(const TObject* obj) const override;

 private:
  friend class TTree;
  void ForgetTree(TTree* tree);
  void MakeZombie(std::string const& why);

  std::string fOption;
  std::unique_ptr<tarn::rootlayer::ContainerFile> fContainer;
  std::vector<TTree*> fTrees;
};

#endif
