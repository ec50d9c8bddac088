/*
 * Keeps a tree as an ordered list of branches it owns and passes work on to them: lookup by name,
 * attaching a caller's address, reading one entry through each branch. The first branch alone sets
 * the entry count, which GetEntry uses as its range check.
 */
#include "TTree.h"

#include <algorithm>

#include "Messages.hh"
#include "TFile.h"

using tarn::rootlayer::printError;

TTree::TTree(const char* name, const char* title) : TNamed(name, title) {}

TTree::~TTree() {
  // TFile::Close deletes the trees still with the file, so a tree deleted earlier has to be taken
  // off first.
  if (fFile != nullptr) fFile->ForgetTree(this);
}

Long64_t TTree::GetEntries() const {
  return fBranches.empty() ? 0 : fBranches.front()->GetEntries();
}

TBranch* TTree::GetBranch(const char* name) const {
  if (name == nullptr) return nullptr;
  for (auto const& b : fBranches)
    if (std::string(b->GetName()) == name) return b.get();
  return nullptr;
}

void TTree::AddBranch(std::unique_ptr<TBranch> branch) {
  if (branch) fBranches.push_back(std::move(branch));
}

Int_t TTree::SetBranchAddress(const char* bname, void* addr, TBranch** ptr) {
  TBranch* branch = FindBranchFor(bname, "TTree::SetBranchAddress");
  // Written before the check, so an unknown name leaves null in the caller's pointer.
  if (ptr != nullptr) *ptr = branch;
  if (branch == nullptr) return kMissingBranch;
  if (addr != nullptr) {
    branch->SetAddress(addr);
    return kMismatch;
  }
  branch->SetAddress(nullptr);
  return kMatch;
}

Int_t TTree::GetEntry(Long64_t entry, Int_t getall) {
  if (entry < 0 || entry >= GetEntries()) return 0;
  Int_t total = 0;
  for (auto const& b : fBranches) {
    Int_t const n = b->GetEntry(entry, getall);
    // Stops at the first failing branch; the branches before it have already been read.
    if (n < 0) return -1;
    // Compared by subtraction so the sum cannot overflow: total INT32_MAX - 10 with n = 20 gives
    // INT32_MAX.
    total = (INT32_MAX - total < n) ? INT32_MAX : total + n;
  }
  return total;
}

TBranch* TTree::FindBranchFor(const char* bname, const char* caller) const {
  TBranch* branch = GetBranch(bname);
  if (branch == nullptr)
    printError(caller, std::string("unknown branch -> ") + (bname ? bname : "(null)") +
                           " in tree " + GetName());
  return branch;
}

Bool_t TTree::ClassMatches(TBranch const& branch, std::string const& typeName) const {
  if (typeName == branch.GetClassName()) return kTRUE;
  printError("TTree::SetBranchAddress", "the pointer type given \"" + typeName +
                                            "\" does not correspond to the class \"" +
                                            branch.GetClassName() + "\" of branch \"" +
                                            branch.GetName() + "\" of tree " + GetName());
  return kFALSE;
}
