/*
 * Reads single entries of a branch on request. The reader given at construction yields the stored
 * bytes, the dictionary registry rebuilds an object of the named class from them, and the receiver
 * set through SetReceiver is handed that object. Until a receiver is set GetEntry does nothing and
 * returns 0.
 */
#include "TBranch.h"

#include <exception>

#include "Messages.hh"
#include "art/Persistency/Dictionary/DictionaryRegistry.h"
#include "cetlib/exception.h"

using tarn::rootlayer::printError;

TBranch::TBranch(const char* name, const char* className, Long64_t entries, EntryReader reader)
    : TNamed(name, className),
      fClassName(className ? className : ""),
      fEntries(entries < 0 ? 0 : entries),
      fReader(std::move(reader)) {}

void TBranch::SetAddress(void* addr) {
  if (addr != nullptr) {
    printError("TBranch::SetAddress",
               std::string("branch \"") + GetName() +
                   "\": an untyped address cannot be checked against class " + fClassName +
                   "; use TTree::SetBranchAddress with a pointer to a " + fClassName + " pointer");
    return;
  }
  SetReceiver(nullptr, nullptr);
}

// The type is kept only along with a receiver, so clearing the receiver also clears the type.
void TBranch::SetReceiver(Receiver receiver, std::type_info const* type) {
  fReceiver = std::move(receiver);
  fType = fReceiver ? type : nullptr;
}

Int_t TBranch::GetEntry(Long64_t entry, Int_t) {
  if (!fReceiver || entry < 0 || entry >= fEntries) return 0;
  try {
    std::vector<unsigned char> const bytes = fReader(entry);
    std::unique_ptr<art::EDProduct> object =
        art::DictionaryRegistry::instance().read(fClassName, bytes.data(), bytes.size());
    // The receiver is handed a plain EDProduct reference, so the class is compared first. A null
    // fType matches nothing; the exception is caught below and becomes -1.
    if (fType == nullptr || object->productType() != *fType)
      throw cet::exception("LogicError")
          << "the dictionary of " << fClassName
          << " made an object of another class than the address expects";
    fReceiver(*object);
    return bytes.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX
                                                              : static_cast<Int_t>(bytes.size());
  } catch (std::exception const& e) {
    printError("TBranch::GetEntry", std::string("branch \"") + GetName() + "\", entry " +
                                        std::to_string(entry) + ": " + e.what());
    return -1;
  }
}
