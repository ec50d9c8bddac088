// TCollection: the base of the layer's containers of object pointers, and TIter,
// the iterator ROOT code walks them with:
//   TIter next(list); while (TObject* obj = next()) { ... }
// A collection does not own its objects unless SetOwner(kTRUE) was called.
#ifndef ROOT_TCollection
#define ROOT_TCollection

#include "TObject.h"

class TCollection : public TObject {
 public:
  const char* ClassName() const override { return "TCollection"; }
  virtual Int_t GetSize() const = 0;
  Int_t GetEntries() const { return GetSize(); }
  Bool_t IsEmpty() const { return GetSize() == 0; }
  // The object at position i (0-based), or null.
  virtual TObject* At(Int_t i) const = 0;
  // The draw option stored with the object at position i ("" for none).
  virtual Option_t* GetOptionAt(Int_t i) const = 0;
  // The first object whose name is `name`, or null.
  virtual TObject* FindObject(const char* name) const;
  // `obj` when it is in the collection, else null.
  virtual TObject* FindObject(const TObject* obj) const;
  // With owner set, the collection deletes its objects when cleared or destroyed.
  virtual void SetOwner(Bool_t enable = kTRUE) { fOwner = enable; }
  Bool_t IsOwner() const { return fOwner; }

 protected:
  Bool_t fOwner = false;
};

class TIter {
 public:
  explicit TIter(const TCollection* collection) : fCollection(collection) {}
  // The next object, or null at the end.
  TObject* operator()() { return Next(); }
  TObject* Next();
  // The draw option of the object last returned.
  Option_t* GetOption() const;
  void Reset() { fPosition = 0; }

 private:
  const TCollection* fCollection;
  Int_t fPosition = 0;
};

#endif
