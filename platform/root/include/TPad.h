// TPad: a drawing area inside a canvas. It keeps the objects drawn on it with
// their draw options (it does not own them: deleting an object removes it from
// every pad), owns the sub-pads that Divide makes, and its log/grid settings.
// Its ROOT JSON form (with the objects and sub-pads) is rebuilt only when the
// pad was modified since the last Update, as ROOT repaints only modified pads.
#ifndef ROOT_TPad
#define ROOT_TPad

#include <memory>
#include <string>
#include <vector>

#include "TVirtualPad.h"

class TPad : public TVirtualPad {
 public:
  // A pad covering [xlow, xup] × [ylow, yup] of its mother, in fractions.
  TPad(const char* name, const char* title, Double_t xlow, Double_t ylow, Double_t xup,
       Double_t yup, Color_t color = -1, Short_t bordersize = -1, Short_t bordermode = -2);
  TPad(TPad const&) = delete;
  TPad& operator=(TPad const&) = delete;
  // Deletes the sub-pads; resets gPad when it points into this pad.
  ~TPad() override;

  const char* ClassName() const override { return "TPad"; }
  const char* GetName() const override { return fName.c_str(); }
  const char* GetTitle() const override { return fTitle.c_str(); }
  virtual void SetName(const char* name) { fName = name ? name : ""; }
  virtual void SetTitle(const char* title = "") { fTitle = title ? title : ""; }

  TVirtualPad* cd(Int_t subpadnumber = 0) override;
  // Drops the pad's objects and deletes its sub-pads.
  void Clear(Option_t* option = "") override;
  void Divide(Int_t nx = 1, Int_t ny = 1, Float_t xmargin = 0.01, Float_t ymargin = 0.01,
              Int_t color = 0) override;
  void Modified(Bool_t flag = 1) override { fModified = flag; }
  Bool_t IsModified() const override { return fModified; }
  void Update() override;
  void SetLogx(Int_t value = 1) override;
  void SetLogy(Int_t value = 1) override;
  void SetLogz(Int_t value = 1) override;
  Int_t GetLogx() const override { return fLogx; }
  Int_t GetLogy() const override { return fLogy; }
  Int_t GetLogz() const override { return fLogz; }
  void SetGridx(Int_t value = 1) override;
  void SetGridy(Int_t value = 1) override;
  Int_t GetGridx() const override { return fGridx; }
  Int_t GetGridy() const override { return fGridy; }
  void SetTickx(Int_t value = 1) override;
  void SetTicky(Int_t value = 1) override;
  TList* GetListOfPrimitives() const override { return fPrimitives.get(); }
  TVirtualPad* GetPad(Int_t subpadnumber) const override;
  TCanvas* GetCanvas() const override { return fCanvas; }
  TVirtualPad* GetMother() const override { return fMother; }
  Int_t GetNumber() const override { return fNumber; }
  virtual void SetNumber(Int_t number) { fNumber = number; }
  TObject* FindObject(const char* name) const override;
  TObject* FindObject(const TObject* obj) const override;
  // Removes every occurrence of obj here and in the sub-pads (marking the
  // pads that held it as modified).
  void RecursiveRemove(TObject* obj) override;
  // Adds obj with its draw option and marks the pad modified.
  virtual void Add(TObject* obj, Option_t* option = "");

  // The pad's position in canvas fractions.
  Double_t GetAbsXlowNDC() const { return fAbsXlowNDC; }
  Double_t GetAbsYlowNDC() const { return fAbsYlowNDC; }
  Double_t GetAbsWNDC() const { return fAbsWNDC; }
  Double_t GetAbsHNDC() const { return fAbsHNDC; }

  // Adds the pad to the current pad as a sub-pad (not owned by it).
  void Draw(Option_t* option = "") override;

  // Rebuilds the JSON of the pads modified since the last call (this pad and
  // below) and clears their modified marks; returns whether anything changed.
  bool RefreshJSON();
  // The JSON built by the last RefreshJSON.
  const std::string& CachedJSON() const { return fJsonCache; }
  // Clears the modified marks (and the cached JSON) of this pad and below,
  // for canvases updated while no display shows them.
  void ForgetModified();
  // True when `pad` is this pad or lies below it.
  bool Contains(const TVirtualPad* pad) const;

  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 protected:
  // A pad with no mother (the canvas itself).
  TPad();
  // Writes the pad's members; sub-pads from their cached JSON when
  // useCaches is set. Ends with StreamTail.
  void StreamPad(tarn::rootlayer::JsonWriter& out, bool useCaches) const;
  // Members that a derived pad class (the canvas) adds after the pad's.
  virtual void StreamTail(tarn::rootlayer::JsonWriter&) const {}
  void DeleteSubpads();
  // Marks this pad and every pad below it as modified.
  void MarkModifiedBelow();
  void SetMotherAndCanvas(TPad* mother, TCanvas* canvas);

  std::string fName;
  std::string fTitle;
  Double_t fXlowNDC = 0;
  Double_t fYlowNDC = 0;
  Double_t fWNDC = 1;
  Double_t fHNDC = 1;
  Double_t fAbsXlowNDC = 0;
  Double_t fAbsYlowNDC = 0;
  Double_t fAbsWNDC = 1;
  Double_t fAbsHNDC = 1;
  Int_t fNumber = 0;
  Int_t fLogx = 0;
  Int_t fLogy = 0;
  Int_t fLogz = 0;
  Int_t fGridx = 0;
  Int_t fGridy = 0;
  Int_t fTickx = 0;
  Int_t fTicky = 0;
  Short_t fBorderSize = 2;
  Short_t fBorderMode = 0;
  Bool_t fModified = true;
  std::unique_ptr<TList> fPrimitives;
  std::vector<std::unique_ptr<TPad>> fSubpads;
  TPad* fMother = nullptr;
  TCanvas* fCanvas = nullptr;
  std::string fJsonCache;
};

#endif
