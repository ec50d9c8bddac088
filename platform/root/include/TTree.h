// TTree: a table of entries read from a file, one object per branch and
// entry (see TBranch.h). The layer reads the trees of art data files: TFile
// makes "MetaData" with its branch "FileIndex". A tree made by a file belongs
// to it (the file deletes it on Close unless it was deleted before).
//
//   art::FileIndex* index = new art::FileIndex;
//   TTree* t = (TTree*)file->Get("MetaData");
//   t->SetBranchAddress("FileIndex", &index);
//   t->GetEntry(0);
//
// One thread at a time.
#ifndef ROOT_TTree
#define ROOT_TTree

#include <memory>
#include <string>
#include <vector>

#include "TBranch.h"
#include "TNamed.h"
#include "art/Persistency/Common/EDProduct.h"
#include "art/Utilities/TypeName.h"

class TFile;

class TTree : public TNamed {
 public:
  // Results of SetBranchAddress, as in ROOT.
  enum ESetBranchAddressStatus { kMissingBranch = -5, kMismatch = -2, kMatch = 0 };

  TTree(const char* name, const char* title);
  TTree(TTree const&) = delete;
  TTree& operator=(TTree const&) = delete;
  // Deletes the branches; a tree of a file leaves the file's list.
  ~TTree() override;

  const char* ClassName() const override { return "TTree"; }
  // The number of entries (that of the first branch; 0 without branches).
  Long64_t GetEntries() const;
  // The branch named `name`, or null.
  TBranch* GetBranch(const char* name) const;
  // The file the tree was read from; null when none (or after its Close).
  TFile* GetCurrentFile() const { return fFile; }
  // Adds a branch (made by the tree's file); the tree owns it.
  void AddBranch(std::unique_ptr<TBranch> branch);

  // Makes entry reading fill *addr: into the object *addr points to, or a new
  // T (which the caller then owns) when *addr is null. T must be the branch's
  // class and copy-assignable. Returns kMatch, kMissingBranch (no such branch,
  // error reported) or kMismatch (another class, error reported). A null addr
  // detaches the branch. ptr, when given, receives the branch.
  template <class T>
  Int_t SetBranchAddress(const char* bname, T** addr, TBranch** ptr = nullptr);
  // Detaches the branch when addr is null (see TBranch::SetAddress).
  Int_t SetBranchAddress(const char* bname, void* addr, TBranch** ptr = nullptr);

  // Reads entry `entry` of every branch that has an address. Returns the
  // bytes read; 0 when the entry does not exist; -1 when a branch reported a
  // read error.
  virtual Int_t GetEntry(Long64_t entry = 0, Int_t getall = 0);

 private:
  friend class TFile;
  // The branch named bname for `caller`, or null after an error.
  TBranch* FindBranchFor(const char* bname, const char* caller) const;
  // Checks that typeName is the branch's class (error otherwise).
  Bool_t ClassMatches(TBranch const& branch, std::string const& typeName) const;

  std::vector<std::unique_ptr<TBranch>> fBranches;
  TFile* fFile = nullptr;
};

template <class T>
Int_t TTree::SetBranchAddress(const char* bname, T** addr, TBranch** ptr) {
  TBranch* branch = FindBranchFor(bname, "TTree::SetBranchAddress");
  if (ptr != nullptr) *ptr = branch;
  if (branch == nullptr) return kMissingBranch;
  if (addr == nullptr) {
    branch->SetReceiver(nullptr, nullptr);
    return kMatch;
  }
  if (!ClassMatches(*branch, art::typeName<T>())) return kMismatch;
  branch->SetReceiver(
      [addr](art::EDProduct const& object) {
        T const& value = *static_cast<T const*>(object.productAddress());
        if (*addr != nullptr) {
          **addr = value;
        } else {
          *addr = new T(value);
        }
      },
      &typeid(T));
  return kMatch;
}

#endif
