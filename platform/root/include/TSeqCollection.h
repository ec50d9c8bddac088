// TSeqCollection: an ordered collection (the kind gROOT->GetListOfCanvases()
// returns).
#ifndef ROOT_TSeqCollection
#define ROOT_TSeqCollection

#include "TCollection.h"

class TSeqCollection : public TCollection {
 public:
  const char* ClassName() const override { return "TSeqCollection"; }
  virtual TObject* First() const { return At(0); }
  virtual TObject* Last() const { return At(GetSize() - 1); }
  // The position of obj, or -1.
  virtual Int_t IndexOf(const TObject* obj) const;
};

#endif
