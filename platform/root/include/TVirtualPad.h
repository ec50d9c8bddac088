// TVirtualPad: the interface of a drawing area (a canvas or one of its pads),
// and gPad, the current pad that Draw() adds objects to. gPad is null until a
// canvas exists, and is reset when the canvas holding it is deleted.
#ifndef ROOT_TVirtualPad
#define ROOT_TVirtualPad

#include "TAttFill.h"
#include "TAttLine.h"
#include "TObject.h"

class TCanvas;
class TList;

class TVirtualPad : public TObject, public TAttLine, public TAttFill {
 public:
  const char* ClassName() const override { return "TVirtualPad"; }
  // Makes this pad current (subpadnumber 0) or its sub-pad number n; returns
  // the new current pad, or null (current pad unchanged) when there is no such
  // sub-pad.
  virtual TVirtualPad* cd(Int_t subpadnumber = 0) = 0;
  // Splits the pad into nx × ny sub-pads numbered 1.. from the top left, row
  // by row; earlier contents and sub-pads are dropped.
  virtual void Divide(Int_t nx = 1, Int_t ny = 1, Float_t xmargin = 0.01, Float_t ymargin = 0.01,
                      Int_t color = 0) = 0;
  // Marks the pad as changed so that the next Update redraws it.
  virtual void Modified(Bool_t flag = 1) = 0;
  virtual Bool_t IsModified() const = 0;
  // Redraws the changed pads of the pad's canvas (publishes them to the live
  // display when it is on).
  virtual void Update() = 0;
  virtual void SetLogx(Int_t value = 1) = 0;
  virtual void SetLogy(Int_t value = 1) = 0;
  virtual void SetLogz(Int_t value = 1) = 0;
  virtual Int_t GetLogx() const = 0;
  virtual Int_t GetLogy() const = 0;
  virtual Int_t GetLogz() const = 0;
  virtual void SetGridx(Int_t value = 1) = 0;
  virtual void SetGridy(Int_t value = 1) = 0;
  virtual Int_t GetGridx() const = 0;
  virtual Int_t GetGridy() const = 0;
  virtual void SetTickx(Int_t value = 1) = 0;
  virtual void SetTicky(Int_t value = 1) = 0;
  // The objects drawn on the pad (and its sub-pads), in drawing order.
  virtual TList* GetListOfPrimitives() const = 0;
  // Sub-pad number n (searched below this pad), or null.
  virtual TVirtualPad* GetPad(Int_t subpadnumber) const = 0;
  virtual TCanvas* GetCanvas() const = 0;
  virtual TVirtualPad* GetMother() const = 0;
  virtual Int_t GetNumber() const = 0;
  // The first object on the pad (or a sub-pad) named `name`, or null.
  virtual TObject* FindObject(const char* name) const = 0;
  virtual TObject* FindObject(const TObject* obj) const = 0;
};

extern TVirtualPad* gPad;

#endif
