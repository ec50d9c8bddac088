// The "MetaData" tree of art data files: the file index through the branch
// "FileIndex", addresses of the right and the wrong class, ownership by the
// file, and damaged indexes read as errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cintex/Cintex.h"
#include "RioScratch_test.hh"
#include "TFile.h"
#include "TH1F.h"
#include "TTree.h"
#include "art/Framework/IO/Root/DataFileWriter.h"
#include "art/Persistency/Provenance/FileIndex.h"

namespace {

using art::EventID;
using riotest::Scratch;

// Fills the unused parts of an expected ID: a run row has no subrun or event, a subrun row no
// event.
constexpr art::EventNumber_t kNone = art::kInvalidNumber;

// Run 3 (subrun 1: events 5, 2), then run 1 (subrun 2: event 9), then run 4
// without events.
void writeDataFile(std::string const& path) {
  art::DataFileWriter w(path);
  w.writeProcessHistory({"Sim"});
  w.writeRun(art::RunID(3));
  w.writeSubRun(art::SubRunID(3, 1));
  w.writeEvent(EventID(3, 1, 5), {});
  w.writeEvent(EventID(3, 1, 2), {});
  w.writeRun(art::RunID(1));
  w.writeSubRun(art::SubRunID(1, 2));
  w.writeEvent(EventID(1, 2, 9), {});
  w.writeRun(art::RunID(4));
  w.close();
}

// Keeps the order of the index, so that comparing two results also compares their order.
std::vector<EventID> idsOf(art::FileIndex const& index) {
  std::vector<EventID> ids;
  for (auto const& e : index) ids.push_back(e.eventID_);
  return ids;
}

// Null both when the file gives no such object and when the object is not a tree. The tree stays
// with the file, so callers need not delete it.
TTree* metaData(TFile& f) {
  return dynamic_cast<TTree*>(f.Get("MetaData"));
}

// Reads the index back in three ways through the same branch: into an existing object, into a null
// pointer, and with no address set.
TEST(TTree, MetaDataHoldsTheFileIndexAsWritten) {
  ROOT::Cintex::Cintex::Enable();
  Scratch dir;
  std::string const path = dir.file("data.root");
  writeDataFile(path);
  TFile f(path.c_str(), "", "", 1);
  ASSERT_FALSE(f.IsZombie());
  TTree* tree = metaData(f);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetEntries(), 1);
  ASSERT_NE(tree->GetBranch("FileIndex"), nullptr);
  EXPECT_STREQ(tree->GetBranch("FileIndex")->GetClassName(), "art::FileIndex");
  EXPECT_EQ(tree->GetCurrentFile(), &f);

  auto index = std::make_unique<art::FileIndex>();
  art::FileIndex* address = index.get();
  ASSERT_EQ(tree->SetBranchAddress("FileIndex", &address), TTree::kMatch);
  // Three runs, two subruns and three events make 8 elements, so the read reports 8 + 160 = 168
  // bytes.
  EXPECT_EQ(tree->GetEntry(0), 8 + 20 * 8);  // the count, then 20 bytes per element
  // The read fills the object already there and does not replace it.
  EXPECT_EQ(address, index.get());
  // Run 3 comes before run 1 and event 5 before event 2, so an index sorted on the way would fail
  // here.
  std::vector<EventID> const written{
      EventID(3, kNone, kNone), EventID(3, 1, kNone), EventID(3, 1, 5), EventID(3, 1, 2),
      EventID(1, kNone, kNone), EventID(1, 2, kNone), EventID(1, 2, 9), EventID(4, kNone, kNone)};
  EXPECT_EQ(idsOf(*index), written);
  EXPECT_EQ(tree->GetEntry(1), 0);  // no such entry
  EXPECT_EQ(tree->GetEntry(-1), 0);

  // A null pointer gets a new object, which the caller owns.
  art::FileIndex* fresh = nullptr;
  // Replaces the first address, so the next read leaves index as it was and it can serve as the
  // reference below.
  ASSERT_EQ(tree->SetBranchAddress("FileIndex", &fresh), TTree::kMatch);
  EXPECT_GT(tree->GetEntry(0), 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(idsOf(*fresh), idsOf(*index));
  delete fresh;
  // Detached, nothing is read.
  EXPECT_EQ(tree->SetBranchAddress("FileIndex", nullptr), TTree::kMatch);
  EXPECT_EQ(tree->GetEntry(0), 0);
}

// The three refused calls share one tree, and the checks after the loop rely on none of them
// having left a usable address.
TEST(TTree, AddressesOfAnotherClassOrBranchAreRefused) {
  Scratch dir;
  std::string const path = dir.file("data.root");
  writeDataFile(path);
  TFile f(path.c_str());
  TTree* tree = metaData(f);
  ASSERT_NE(tree, nullptr);
  std::string* text = nullptr;
  art::FileIndex index;
  art::FileIndex* address = &index;
  struct Case {
    char const* what;
    // A stored call runs only when the loop invokes it, which puts its message inside the capture.
    std::function<Int_t()> call;
    Int_t status;
    char const* message;
  };
  Case const cases[] = {
      {"another class", [&] { return tree->SetBranchAddress("FileIndex", &text); },
       TTree::kMismatch, "does not correspond to the class \"art::FileIndex\""},
      {"no such branch", [&] { return tree->SetBranchAddress("Events", &address); },
       TTree::kMissingBranch, "unknown branch"},
      {"untyped address",
       [&] { return tree->SetBranchAddress("FileIndex", static_cast<void*>(&index)); },
       TTree::kMismatch, "untyped address"},
  };
  for (auto const& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(), c.status) << c.what;
    // Ends the capture before the checks, since googletest allows one stderr capture at a time and
    // the next case starts another.
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
  // Entry 0 exists, so the 0 here comes from the lack of an address and not from the range check.
  EXPECT_EQ(tree->GetEntry(0), 0);  // no address was accepted
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(index.empty());
}

TEST(TTree, TreesBelongToTheirFile) {
  Scratch dir;
  std::string const path = dir.file("data.root");
  writeDataFile(path);
  // On the heap so that the test decides when the file goes, after Close and the Get on the closed
  // file.
  auto* f = new TFile(path.c_str());
  TTree* deletedFirst = metaData(*f);
  TTree* leftToTheFile = metaData(*f);
  ASSERT_NE(deletedFirst, nullptr);
  // Each Get here makes its own tree, so deleting one leaves the other valid.
  ASSERT_NE(leftToTheFile, deletedFirst);
  // Asked for as another class, a tree stays with its file.
  TH1F* notAHistogram = nullptr;
  f->GetObject("MetaData", notAHistogram);
  EXPECT_EQ(notAHistogram, nullptr);
  // Must come before Close; afterwards this tree would already be gone and the delete would be a
  // second one.
  delete deletedFirst;
  f->Close();  // deletes the other trees
  EXPECT_EQ(f->Get("MetaData"), nullptr);
  delete f;

  // A file of histograms has no tree; a data file has no histograms.
  std::string const hists = dir.file("hists.root");
  {
    // The inner scope ends the writing file before the same path is opened for reading.
    TFile h(hists.c_str(), "RECREATE");
    TH1F histogram("h", "h", 1, 0, 1);
    h.WriteTObject(&histogram);
  }
  TFile h(hists.c_str());
  EXPECT_EQ(h.Get("MetaData"), nullptr);
  TFile d(path.c_str());
  EXPECT_EQ(d.Get("h"), nullptr);
}

// The damage must show when the entry is read, not when the file is opened, and must leave the
// caller's object unchanged.
TEST(TTree, DamagedIndexIsAReadErrorAndLeavesTheObject) {
  Scratch dir;
  struct Case {
    char const* what;
    // Statements run on the finished file, after the writer has closed it.
    char const* sql;
  };
  Case const cases[] = {
      {"index row for an event that is not stored",
       "UPDATE FileIndex SET event = 77 WHERE event = 9"},
      {"event missing from the index", "DELETE FROM FileIndex WHERE event = 5"},
      {"run number out of range", "UPDATE Runs SET run = -3 WHERE run = 3"},
      {"no index table",
       "DROP TABLE FileIndex; CREATE TABLE FileIndex(run, subrun, event, entry)"
       "; INSERT INTO FileIndex VALUES(1, 2, 9, 'x')"},
  };
  for (auto const& c : cases) {
    std::string const path = dir.file("damaged.root");
    writeDataFile(path);
    riotest::sql(path, c.sql);
    TFile f(path.c_str());
    ASSERT_FALSE(f.IsZombie()) << c.what;
    TTree* tree = metaData(f);
    ASSERT_NE(tree, nullptr) << c.what;
    art::FileIndex index;
    // An ID that writeDataFile does not store, so a partly filled or cleared index would show in
    // the last check.
    index.addEntry(EventID(8, 8, 8), 0);
    art::FileIndex* address = &index;
    tree->SetBranchAddress("FileIndex", &address);
    testing::internal::CaptureStderr();
    // A failed read gives -1, unlike the 0 for a missing entry or a detached branch.
    EXPECT_EQ(tree->GetEntry(0), -1) << c.what;
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error in <TBranch::GetEntry>"), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(idsOf(index), std::vector<EventID>{EventID(8, 8, 8)}) << c.what;
  }
}

}  // namespace
