// TFile: a file of named objects in directories.
//
// Files written (RECREATE, NEW, CREATE) are in ROOT's own binary format, so
// that ROOT, uproot and JSROOT open them: TH1F, TH1I, TH1D, TH2F, TH2D,
// TGraph and TGraphErrors, with the fitted functions of their function lists
// (TF1: parameters, errors, χ², NDF and the function's saved points),
// records above 256 bytes compressed with zlib unless compress is 0. The
// objects are written as they are given; the directory keys and the class
// descriptions are completed by Write and Close (or the destructor), so a
// file is readable by other programs once it is written or closed.
// Sub-directories: mkdir, then
// cd or GetDirectory; "dir/name" paths in Get.
//
// Files read: the files this class writes, any ROOT file holding those
// classes in ROOT 6.2x versions, and the SQLite histogram files written
// before this format was used (the framework's container, application_id
// "tart", with a table Objects(name, cycle, class_name, title, json) of
// ROOT's JSON forms). Get rebuilds the histograms and graphs; the fits stored
// with a histogram come back as TF1s with their parameters, errors, χ² and
// NDF that evaluate to the curve saved with them (their code is not in the
// file). A TFile opened on an art data file also shows the tree
// "MetaData", whose branch "FileIndex" has one entry: the file's
// art::FileIndex.
//
// Options: "" or "READ" reads an existing file; "RECREATE" creates the file,
// replacing one that is there; "NEW" or "CREATE" creates it only when nothing
// is there (any case; another option is taken as "READ", as in ROOT).
// Files are hostile: a file that is missing, of neither format, of another
// container version or damaged gives a zombie TFile (IsZombie) after an error
// on standard error, and nothing more is read from it; a damaged object gives
// an error and a null Get.
//
// Ownership: objects returned by Get belong to the caller; trees and
// directories belong to the file, which deletes them when it closes.
// Histograms are never attached to a file: write each one explicitly
// (WriteTObject, or TObject::Write while the directory is the current one).
// One thread at a time.
#ifndef ROOT_TFile
#define ROOT_TFile

#include <memory>
#include <string>
#include <vector>

#include "TDirectory.h"

class TTree;

namespace tarn::rootlayer {
class ContainerFile;
class FileDirectory;
class RootFile;
}  // namespace tarn::rootlayer

class TFile : public TDirectory {
 public:
  // Opens (or creates, see the options above) the file fname and makes it the
  // current directory; ftitle is the file's title, compress 0 stores records
  // uncompressed, 1-9 (or ROOT's 101-109) is the zlib level.
  TFile(const char* fname, Option_t* option = "", const char* ftitle = "", Int_t compress = 1);
  // Closes the file.
  ~TFile() override;

  // A new TFile, or null (after the error) when it would be a zombie.
  static TFile* Open(const char* fname, Option_t* option = "", const char* ftitle = "",
                     Int_t compress = 1);

  const char* ClassName() const override { return "TFile"; }
  // True when the file could not be opened or created.
  Bool_t IsZombie() const { return TestBit(kZombie); }
  // True from a successful opening until Close.
  Bool_t IsOpen() const;
  Bool_t IsWritable() const override;
  // "READ" or "CREATE" (after RECREATE, NEW or CREATE).
  Option_t* GetOption() const { return fOption.c_str(); }

  // Makes this file, or the directory at path in it, the current directory;
  // false after an error on standard error when there is no such directory.
  Bool_t cd(const char* path = nullptr) override;
  // See TDirectory::mkdir; fails on a file opened for reading.
  TDirectory* mkdir(const char* name, const char* title = "",
                    Bool_t returnExistingDirectory = kFALSE) override;
  TDirectory* GetDirectory(const char* path) override;
  // See TDirectory::Get ("dir/name;cycle" reaches into sub-directories);
  // "MetaData" on an art data file is a TTree owned by the file. Null on a
  // zombie or closed file.
  TObject* Get(const char* namecycle) override;
  // See TDirectory::WriteTObject; fails on a file opened for reading, for
  // classes other than those above, and for names with ';' or '/'.
  Int_t WriteTObject(const TObject* obj, const char* name = nullptr, Option_t* option = "",
                     Int_t bufsize = 0) override;
  // Objects are written when given; this completes the file as it stands
  // (directory keys, class descriptions, header), so that other programs can
  // read it while it stays open for writing. Returns the bytes written (0
  // when nothing changed, and after an error on standard error, e.g. when the
  // file is not open for writing).
  Int_t Write(const char* name = nullptr, Int_t option = 0, Int_t bufsize = 0) const override;
  // Closes the file: completes a written one (directory keys, class
  // descriptions, header), deletes its trees and directories and, when the
  // file or one of its directories is the current directory, makes the
  // memory directory current. A failure to complete or close a written file
  // is reported on standard error.
  virtual void Close(Option_t* option = "");

 protected:
  Bool_t IsOwnedByFile(const TObject* obj) const override;

 private:
  friend class TTree;
  friend class tarn::rootlayer::FileDirectory;
  void ForgetTree(TTree* tree);
  void MakeZombie(std::string const& why);

  // The operations of the directory numbered dir (0 is the file itself).
  Bool_t CdIn(int dir, const char* path);
  TDirectory* MkdirIn(int dir, const char* name, const char* title, Bool_t returnExisting);
  TDirectory* GetDirectoryIn(int dir, const char* path);
  TObject* GetIn(int dir, const char* namecycle);
  Int_t WriteIn(int dir, const TObject* obj, const char* name, Option_t* option);
  // The directory object of dir, made when first asked for.
  TDirectory* DirectoryAt(int dir);
  // The directory reached from dir by path, or -1.
  int Resolve(int dir, std::string const& path) const;

  std::string fOption;
  std::unique_ptr<tarn::rootlayer::ContainerFile> fContainer;  // SQLite files (read only)
  std::unique_ptr<tarn::rootlayer::RootFile> fRoot;            // ROOT files
  std::vector<TTree*> fTrees;
  std::vector<std::unique_ptr<tarn::rootlayer::FileDirectory>> fDirectories;  // by number; 0 unused
};

#endif
