// TObject: the base of every histogram, graph, function, pad and list of the
// layer. It carries a unique id and status bits, can be drawn onto the current
// pad, and can write itself in ROOT's JSON form (see TBufferJSON.h).
// Callers guarantee that an object drawn onto a pad outlives its use there or is
// deleted normally (deletion removes it from every pad).
#ifndef ROOT_TObject
#define ROOT_TObject

#include "Rtypes.h"

namespace tarn::rootlayer {
class JsonWriter;
}

class TObject {
 public:
  enum EStatusBits {
    kCanDelete = BIT(0),
    kMustCleanup = BIT(3),
    kCannotPick = BIT(6),
    kNoContextMenu = BIT(8),
    kInvalidObject = BIT(13)
  };
  enum {
    kIsOnHeap = 0x01000000,
    kNotDeleted = 0x02000000,
    kZombie = 0x04000000,
    kBitMask = 0x00ffffff
  };
  // Options of Write.
  enum { kSingleKey = BIT(0), kOverwrite = BIT(1), kWriteDelete = BIT(2) };

  TObject();
  // Copies the unique id and the user bits; the copy is on no pad.
  TObject(TObject const& other);
  TObject& operator=(TObject const& other);
  // Removes the object from every pad it was drawn on.
  virtual ~TObject();

  // The object's name; the class name for unnamed objects.
  virtual const char* GetName() const;
  // The object's title; empty for untitled objects.
  virtual const char* GetTitle() const;
  // The class name, as written in the "_typename" of the JSON form.
  virtual const char* ClassName() const;
  // True when this object is of class `classname` or derives from it.
  virtual Bool_t InheritsFrom(const char* classname) const;

  // Adds the object to the current pad (a default canvas "c1" is made when
  // there is none) with the given draw option.
  virtual void Draw(Option_t* option = "");
  // Adds the object to the current pad without clearing it.
  void AppendPad(Option_t* option = "");
  // Does nothing for plain objects; pads and lists clear their contents.
  virtual void Clear(Option_t* option = "");
  // Forgets every reference to `obj` (pads and lists remove it).
  virtual void RecursiveRemove(TObject* obj);
  // Writes a one-line description to standard output.
  virtual void Print(Option_t* option = "") const;
  // Writes the object into the current directory (gDirectory, see TDirectory.h)
  // under name (its own name when null); option kOverwrite replaces earlier
  // cycles. Returns the bytes written, 0 when nothing was written.
  virtual Int_t Write(const char* name = nullptr, Int_t option = 0, Int_t bufsize = 0) const;

  void SetBit(UInt_t f, Bool_t set);
  void SetBit(UInt_t f) { fBits |= (f & kBitMask); }
  void ResetBit(UInt_t f) { fBits &= ~(f & kBitMask); }
  Bool_t TestBit(UInt_t f) const { return (fBits & f) != 0; }
  Int_t TestBits(UInt_t f) const { return static_cast<Int_t>(fBits & f); }
  void InvertBit(UInt_t f) { fBits ^= (f & kBitMask); }
  UInt_t GetUniqueID() const { return fUniqueID; }
  void SetUniqueID(UInt_t uid) { fUniqueID = uid; }

  // Writes the object as one JSON object: "_typename", then every member in
  // ROOT's order. Classes override StreamMembers, not this.
  void WriteJSON(tarn::rootlayer::JsonWriter& out) const;
  // Writes this class's members (base classes first) into an open JSON object.
  virtual void StreamMembers(tarn::rootlayer::JsonWriter& out) const;

 protected:
  UInt_t fUniqueID;
  UInt_t fBits;
};

#endif
