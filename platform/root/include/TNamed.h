// TNamed: an object with a name and a title.
#ifndef ROOT_TNamed
#define ROOT_TNamed

#include <string>

#include "TObject.h"

class TNamed : public TObject {
 public:
  TNamed() = default;
  // Null name or title are taken as empty.
  TNamed(const char* name, const char* title);

  const char* GetName() const override { return fName.c_str(); }
  const char* GetTitle() const override { return fTitle.c_str(); }
  const char* ClassName() const override { return "TNamed"; }
  virtual void SetName(const char* name);
  virtual void SetTitle(const char* title = "");
  virtual void SetNameTitle(const char* name, const char* title);
  void Print(Option_t* option = "") const override;
  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 protected:
  std::string fName;
  std::string fTitle;
};

#endif
