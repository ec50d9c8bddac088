/*
 * Holds the single TROOT object, which owns the list of canvases and passes lookups and removals
 * on to it.
 */
#include "TROOT.h"

#include <cstdlib>
#include <cstring>

#include "TCanvas.h"
#include "TList.h"

namespace {

bool batchFromEnvironment() {
  const char* value = std::getenv("TARNDAQ_BATCH");
  // Unset, empty and exactly "0" mean no batch mode; other text, even "no", turns it on.
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

TROOT::TROOT()
    : TNamed("root", "The ROOT of EVERYTHING"),
      fBatch(batchFromEnvironment()),
      fCanvases(new TList) {}

TROOT::~TROOT() {
  delete fCanvases;
}

TROOT* TROOT::Instance() {
  static TROOT* instance = new TROOT;  // never destroyed: objects may outlive static destruction
  return instance;
}

TSeqCollection* TROOT::GetListOfCanvases() const {
  return fCanvases;
}

TObject* TROOT::FindObject(const char* name) const {
  return fCanvases->FindObject(name);
}

TCanvas* TROOT::MakeDefCanvas() {
  return new TCanvas("c1", "c1", 1);
}

void TROOT::RecursiveRemove(TObject* obj) {
  for (TObject* item : *fCanvases) item->RecursiveRemove(obj);
}
