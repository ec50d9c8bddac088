// TBranch: one column of a TTree. Each entry holds one object of the branch's
// class, stored as the bytes of that class's persistence dictionary (the
// framework's dictionaries, see art/Persistency/Dictionary/DictionaryRegistry.h)
// and turned back into an object when read. Reading needs an address: the
// caller's pointer, set through TTree::SetBranchAddress. Made by the tree's
// file; one thread at a time.
#ifndef ROOT_TBranch
#define ROOT_TBranch

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "TNamed.h"

namespace art {
class EDProduct;
}

class TBranch : public TNamed {
 public:
  // The bytes of one entry (0 <= entry < entries); throws cet::exception when
  // they cannot be read.
  using EntryReader = std::function<std::vector<unsigned char>(Long64_t entry)>;
  // Receives each object read; the object lives only during the call.
  using Receiver = std::function<void(art::EDProduct const& object)>;

  // A branch of `entries` objects of class className (its dictionary name,
  // for example "art::FileIndex").
  TBranch(const char* name, const char* className, Long64_t entries, EntryReader reader);

  const char* ClassName() const override { return "TBranch"; }
  // The class of the branch's objects.
  const char* GetClassName() const { return fClassName.c_str(); }
  Long64_t GetEntries() const { return fEntries; }
  // Whether an address is set.
  Bool_t HasAddress() const { return static_cast<bool>(fReceiver); }

  // Detaches the branch from the caller's pointer when addr is null. A typed
  // address is given through TTree::SetBranchAddress; a non-null untyped one
  // is refused with an error.
  virtual void SetAddress(void* addr);
  // Reads entry `entry` into the caller's object. Returns the bytes read; 0
  // when the entry does not exist or no address is set; -1 after reporting a
  // read or decoding error (the caller's object is then left as it was).
  virtual Int_t GetEntry(Long64_t entry = 0, Int_t getall = 0);

  // Sets the receiver of the objects read, for objects of type `type`
  // (TTree::SetBranchAddress); an empty receiver detaches.
  void SetReceiver(Receiver receiver, std::type_info const* type);

 private:
  std::string fClassName;
  Long64_t fEntries;
  EntryReader fReader;
  Receiver fReceiver;
  std::type_info const* fType = nullptr;
};

#endif
