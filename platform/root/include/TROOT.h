// TROOT: the process-wide state behind gROOT: batch mode and the list of
// canvases. Batch mode starts on when the environment variable TARNDAQ_BATCH
// is set to anything but "" or "0".
#ifndef ROOT_TROOT
#define ROOT_TROOT

#include "TNamed.h"

class TCanvas;
class TList;
class TSeqCollection;

class TROOT : public TNamed {
 public:
  TROOT(TROOT const&) = delete;
  TROOT& operator=(TROOT const&) = delete;
  ~TROOT() override;

  // The process's instance (made on first use, never destroyed, so that objects
  // destroyed at exit can still reach it).
  static TROOT* Instance();

  const char* ClassName() const override { return "TROOT"; }
  // True in batch mode: no live display is started and canvases get no window.
  Bool_t IsBatch() const { return fBatch; }
  void SetBatch(Bool_t batch = kTRUE) { fBatch = batch; }
  // Every canvas alive, in creation order.
  TSeqCollection* GetListOfCanvases() const;
  // The first canvas (or other listed object) named `name`, or null.
  TObject* FindObject(const char* name) const;
  // Makes a default canvas "c1" and makes it current; nobody owns it (as in
  // ROOT): it lives until someone deletes it.
  TCanvas* MakeDefCanvas();
  // Removes obj from every canvas's pads.
  void RecursiveRemove(TObject* obj) override;

 private:
  TROOT();
  Bool_t fBatch = false;
  TList* fCanvases;
};

#define gROOT (TROOT::Instance())

#endif
