#include "tarndaq/Inspection/RunSpan.hh"

#include "Cintex/Cintex.h"
#include "TFile.h"
#include "TTree.h"
#include "art/Persistency/Provenance/FileIndex.h"

#include <boost/filesystem.hpp>

#include <ostream>

namespace tarn {
namespace {

// The objects the program opens, kept together so that one clean-up releases
// them all.
struct DataHandles {
  TTree* metaDataTree = nullptr;
  TFile* artFile = nullptr;
  art::FileIndex* fileIndex = nullptr;
};

// Releases the handles and the holder: detaches the branch, then deletes the
// index, the tree and the file (closed first when open).
void cleanUp(DataHandles* handles) {
  if (handles->metaDataTree != nullptr)
    handles->metaDataTree->SetBranchAddress("FileIndex", nullptr);
  delete handles->fileIndex;
  handles->fileIndex = nullptr;
  delete handles->metaDataTree;
  handles->metaDataTree = nullptr;
  if (handles->artFile != nullptr) {
    if (handles->artFile->IsOpen()) handles->artFile->Close();
    delete handles->artFile;
    handles->artFile = nullptr;
  }
  delete handles;
}

// The answer when there is none: the empty line, after the clean-up.
int empty(std::ostream& out, DataHandles* handles) {
  out << "empty\tempty\tempty\n";
  if (handles != nullptr) cleanUp(handles);
  return -1;
}

bool isEvent(art::FileIndex::Element const& e) {
  return e.eventID_.isValid();
}

void printEvent(std::ostream& out, art::EventID const& id) {
  out << id.run() << '\t' << id.subRun() << '\t' << id.event() << '\n';
}

}  // namespace

int runspan(std::vector<std::string> const& args, std::ostream& out) {
  ROOT::Cintex::Cintex::Enable();
  if (args.size() != 1) return -1;
  std::string const& path = args[0];
  boost::system::error_code ec;
  if (!boost::filesystem::exists(path, ec) || ec) return empty(out, nullptr);

  auto* handles = new DataHandles;
  handles->artFile = new TFile(path.c_str(), "", "", 1);
  handles->fileIndex = new art::FileIndex;
  handles->metaDataTree = dynamic_cast<TTree*>(handles->artFile->Get("MetaData"));
  if (handles->metaDataTree == nullptr) return empty(out, handles);

  handles->metaDataTree->SetBranchAddress("FileIndex", &handles->fileIndex);
  Long64_t const numEntries = handles->metaDataTree->GetEntries();
  if (numEntries != 1) return empty(out, handles);
  // 0 bytes: nothing was read; -1: a read error (already reported).
  Int_t const bytesRead = handles->metaDataTree->GetEntry(0);
  if (bytesRead <= 0) return empty(out, handles);

  art::FileIndex& index = *handles->fileIndex;
  index.sortBy_Run_SubRun_Event();
  if (index.empty()) return empty(out, handles);
  auto firstElement = index.begin();
  while (firstElement != index.end() && !isEvent(*firstElement)) ++firstElement;
  if (firstElement == index.end()) return empty(out, handles);
  auto lastElement = index.end() - 1;
  while (lastElement != firstElement && !isEvent(*lastElement)) --lastElement;

  printEvent(out, firstElement->eventID_);
  printEvent(out, lastElement->eventID_);
  cleanUp(handles);
  return 0;
}

}  // namespace tarn
