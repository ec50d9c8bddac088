// TFile: histograms and graphs written and read back, cycles, the options of
// opening, the current directory, and hostile SQLite histogram files and
// objects (zombies and null objects after an error, never a crash). ROOT-format
// files in detail: RootFile_test.cc.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RioScratch_test.hh"
#include "TBufferJSON.h"
#include "TDirectory.h"
#include "TFile.h"
#include "TGraph.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2F.h"
#include "TROOT.h"

namespace {

using riotest::Scratch;

// Objects with something of everything that the JSON form carries.
std::vector<std::unique_ptr<TObject>> sampleObjects() {
  std::vector<std::unique_ptr<TObject>> objs;
  auto h1 = std::make_unique<TH1F>("counts", "ADC counts;count;entries", 100, -0.5, 99.5);
  // The remainder keeps the sign of i, so the five negative steps fall below -0.5 into the
  // underflow (i = -5 gives -5 - 0.5 = -5.5). The largest value is 36.5, at i = 110.
  for (int i = -5; i < 120; ++i) h1->Fill(i % 37 + 0.25 * (i % 3));
  h1->SetLineColor(kRed + 2);
  h1->SetFillStyle(3004);
  // A restricted range moves the first shown bin away from 1, which gives the later comparison of
  // GetFirst something to detect.
  h1->GetXaxis()->SetRangeUser(10, 60);
  h1->GetYaxis()->SetNdivisions(505, kFALSE);
  h1->SetMaximum(40);
  h1->SetStats(kFALSE);
  h1->SetUniqueID(7);
  objs.push_back(std::move(h1));

  auto extended = std::make_unique<TH1I>("rates", "rates", 10, 0, 10);
  extended->SetBit(TH1::kCanRebin);
  // The last value is 49 * 0.9 = 44.1, far above the limit of 10, so the axis that gets written is
  // not the one given at construction.
  for (int i = 0; i < 50; ++i) extended->Fill(i * 0.9);  // extends the axis twice
  objs.push_back(std::move(extended));

  auto set = std::make_unique<TH1F>("set", "set by hand", 4, 0, 4);
  // Bins 0 and 5 are the underflow and overflow of a four-bin axis; the contents run from -2 to
  // 5.5 and so include negative ones.
  for (int bin = 0; bin <= 5; ++bin) set->SetBinContent(bin, bin * 1.5 - 2);  // statistics reset
  objs.push_back(std::move(set));

  auto map = std::make_unique<TH2F>("map", "occupancy;x;y", 20, 0, 20, 8, -4, 4);
  // x runs from -1.5 to 20.5 and misses the axis on both sides; y runs from -4.5 to 3.5 and misses
  // it only below. Cells outside the plotted area are thereby filled too.
  for (int i = 0; i < 400; ++i) map->Fill(i % 23 - 1.5, (i % 9) - 4.5);
  map->GetZaxis()->SetTitle("hits");
  objs.push_back(std::move(map));
  return objs;
}

// Takes ownership, so it suits rebuilt objects such as histograms and graphs. Directories and the
// MetaData tree belong to the file and must not be fetched through it.
std::unique_ptr<TObject> get(TFile& f, char const* name) {
  return std::unique_ptr<TObject>(f.Get(name));
}

TEST(TFile, HistogramsReadBackAsWritten) {
  Scratch dir;
  std::string const path = dir.file("hists.root");
  auto const objs = sampleObjects();
  {
    // The inner scope ends the writing TFile, whose destructor closes the file, before the same
    // path is opened for reading.
    TFile f(path.c_str(), "RECREATE");
    ASSERT_FALSE(f.IsZombie());
    for (auto const& o : objs) EXPECT_GT(f.WriteTObject(o.get()), 0) << o->GetName();
  }
  TFile f(path.c_str());
  ASSERT_FALSE(f.IsZombie());
  EXPECT_FALSE(f.IsWritable());
  for (auto const& o : objs) {
    auto back = get(f, o->GetName());
    ASSERT_NE(back, nullptr) << o->GetName();
    EXPECT_STREQ(back->ClassName(), o->ClassName());
    // Everything the JSON form carries (contents, statistics, entries, axes,
    // looks, bits) is the same.
    EXPECT_EQ(TBufferJSON::ToJSON(back.get()), TBufferJSON::ToJSON(o.get())) << o->GetName();
  }
  auto counts = std::unique_ptr<TH1F>(dynamic_cast<TH1F*>(f.Get("counts")));
  ASSERT_NE(counts, nullptr);
  auto const* original = static_cast<TH1F const*>(objs[0].get());
  EXPECT_DOUBLE_EQ(counts->GetMean(), original->GetMean());
  EXPECT_DOUBLE_EQ(counts->GetRMS(), original->GetRMS());
  EXPECT_EQ(counts->GetXaxis()->GetFirst(), original->GetXaxis()->GetFirst());
  EXPECT_STREQ(counts->GetXaxis()->GetTitle(), "count");
}

TEST(TFile, WeightedBinsKeepTheirErrorsAndGraphsTheirPoints) {
  Scratch dir;
  std::string const path = dir.file("w.root");
  TH1F w("w", "weighted", 5, 0, 5);
  w.Sumw2();
  // The values run from -1 to 5, so both the underflow and the overflow receive weights, between
  // 0.3 and 0.6. Unequal weights make the errors differ from the square root of the contents, so
  // they have to be stored to come back.
  for (int i = 0; i < 40; ++i) w.Fill(i % 7 - 1, 0.3 + 0.1 * (i % 4));
  // 1e-300 is too small for a float and would turn into 0 in one, so the exact comparison of the
  // points below shows that doubles survive whole.
  double const xs[] = {0, 1, 2.5, 4}, ys[] = {3, -1, 0.125, 1e-300};
  TGraph g(4, xs, ys);
  g.SetName("trace");
  g.SetTitle("Ch 7");
  g.SetLineColor(kBlue);
  {
    TFile f(path.c_str(), "recreate");
    ASSERT_GT(f.WriteTObject(&w), 0);
    ASSERT_GT(f.WriteTObject(&g), 0);
  }
  TFile f(path.c_str());
  std::unique_ptr<TH1F> back;
  {
    TH1F* p = nullptr;
    f.GetObject("w", p);
    // GetObject hands over a raw pointer that the caller must delete; the unique_ptr takes it
    // before any assertion can leave the test.
    back.reset(p);
  }
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetSumw2N(), w.GetSumw2N());
  // Bins 0 and 6 are the underflow and overflow. The error tolerance has an absolute and a
  // relative part, so that it also works for an error of zero.
  for (int bin = 0; bin <= 6; ++bin) {
    EXPECT_FLOAT_EQ(back->GetBinContent(bin), w.GetBinContent(bin)) << bin;
    EXPECT_NEAR(back->GetBinError(bin), w.GetBinError(bin), 1e-14 * (1 + w.GetBinError(bin)))
        << bin;
  }
  EXPECT_DOUBLE_EQ(back->GetEntries(), w.GetEntries());
  EXPECT_DOUBLE_EQ(back->GetMean(), w.GetMean());

  std::unique_ptr<TGraph> graph(dynamic_cast<TGraph*>(f.Get("trace")));
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->GetN(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(graph->GetX()[i], xs[i]);
    EXPECT_EQ(graph->GetY()[i], ys[i]);
  }
  EXPECT_STREQ(graph->GetTitle(), "Ch 7");
  EXPECT_EQ(graph->GetLineColor(), kBlue);
  // A histogram asked for as a graph is not handed out.
  TGraph* wrong = reinterpret_cast<TGraph*>(1);
  // Starting from a pointer that is not null shows that GetObject itself sets it to null when the
  // class does not match.
  f.GetObject("w", wrong);
  EXPECT_EQ(wrong, nullptr);
}

TEST(TFile, EachWriteIsANewCycleUnlessOverwritten) {
  Scratch dir;
  std::string const path = dir.file("cycles.root");
  TH1F h("h", "h", 3, 0, 3);
  TFile f(path.c_str(), "RECREATE");
  auto contentOf = [&](char const* namecycle) {
    std::unique_ptr<TH1F> back(dynamic_cast<TH1F*>(f.Get(namecycle)));
    // -1 stands for an object that is not there; the contents written in this test are 10 to 40,
    // so the two cannot be confused.
    return back ? back->GetBinContent(1) : -1.0;
  };
  h.SetBinContent(1, 10);
  f.WriteTObject(&h);
  h.SetBinContent(1, 20);
  EXPECT_GT(h.Write(), 0);  // into the current directory: the file
  EXPECT_EQ(contentOf("h"), 20);
  EXPECT_EQ(contentOf("h;1"), 10);
  EXPECT_EQ(contentOf("h;2"), 20);
  EXPECT_EQ(contentOf("h;3"), -1);
  h.SetBinContent(1, 30);
  EXPECT_GT(f.WriteTObject(&h, "h", "Overwrite"), 0);
  // Overwriting removed both earlier cycles and numbering began again, so the value 30 is found at
  // cycle 1 and cycle 2 is gone.
  EXPECT_EQ(contentOf("h;1"), 30);
  EXPECT_EQ(contentOf("h;2"), -1);
  h.SetBinContent(1, 40);
  EXPECT_GT(h.Write("other", TObject::kOverwrite), 0);
  EXPECT_EQ(contentOf("other"), 40);
  // The overwrite concerned the key "other" alone, so "h" keeps 30 although the histogram in
  // memory now holds 40.
  EXPECT_EQ(contentOf("h"), 30);
  EXPECT_EQ(f.Get("nothing"), nullptr);
}

TEST(TFile, WritesNeedAFileOpenForWriting) {
  Scratch dir;
  std::string const path = dir.file("ro.root");
  TH1F h("h", "h", 3, 0, 3);
  { TFile(path.c_str(), "RECREATE").WriteTObject(&h); }
  TFile reading(path.c_str());
  TFile created(dir.file("rw.root").c_str(), "NEW");
  TFile zombie(dir.file("missing.root").c_str());
  TFile closed(dir.file("closed.root").c_str(), "RECREATE");
  closed.Close();
  struct Case {
    char const* what;
    TFile* file;
    TObject const* obj;
    char const* name;
  };
  // A null name means the object's own name is used. "h;2" cannot serve as a key because Get would
  // read it as cycle 2 of "h".
  Case const cases[] = {{"file opened for reading", &reading, &h, nullptr},
                        {"zombie", &zombie, &h, nullptr},
                        {"closed file", &closed, &h, nullptr},
                        {"no object", &created, nullptr, "x"},
                        {"name with the cycle separator", &created, &h, "h;2"},
                        {"empty name", &created, &h, ""}};
  TH1F unnamed("", "", 1, 0, 1);
  for (auto const& c : cases) {
    testing::internal::CaptureStderr();
    // An empty name falls back to the name of the object, so the key is empty only if the object
    // has no name either.
    TObject const* obj = std::string(c.what) == "empty name" ? &unnamed : c.obj;
    EXPECT_EQ(c.file->WriteTObject(obj, c.name), 0) << c.what;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in <TFile::WriteTObject>"),
              std::string::npos)
        << c.what;
  }
  // The refused writes must not have harmed the file they were aimed at, which still accepts a
  // proper one.
  EXPECT_GT(created.WriteTObject(&h), 0);
  std::unique_ptr<TObject> back(reading.Get("h"));
  EXPECT_NE(back, nullptr);
}

TEST(TFile, OpeningOptionsCreateReplaceOrRefuse) {
  Scratch dir;
  std::string const path = dir.file("f.root");
  TH1F h("old", "old", 2, 0, 2);
  { TFile(path.c_str(), "RECREATE").WriteTObject(&h); }
  {
    testing::internal::CaptureStderr();
    TFile refused(path.c_str(), "NEW");
    EXPECT_TRUE(refused.IsZombie());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("already exists"), std::string::npos);
  }
  {
    TFile unknownOption(path.c_str(), "APPEND-ISH");  // taken as READ
    ASSERT_FALSE(unknownOption.IsZombie());
    EXPECT_STREQ(unknownOption.GetOption(), "READ");
    std::unique_ptr<TObject> old(unknownOption.Get("old"));
    EXPECT_NE(old, nullptr);
  }
  { TFile replaced(path.c_str(), "recreate"); }
  TFile f(path.c_str());
  ASSERT_FALSE(f.IsZombie());
  // The file was recreated and closed without a write, so its earlier content must be gone while
  // the file still opens.
  EXPECT_EQ(f.Get("old"), nullptr);

  // The first path is the scratch directory itself, the second lies in directories that do not
  // exist; neither can be created as a file.
  for (std::string const& bad : {dir.file(""), dir.file("no/such/dir/f.root")}) {
    testing::internal::CaptureStderr();
    TFile z(bad.c_str(), "RECREATE");
    EXPECT_TRUE(z.IsZombie()) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in <TFile::TFile>"),
              std::string::npos);
  }
  EXPECT_EQ(TFile::Open(dir.file("missing.root").c_str()), nullptr);
}

TEST(TFile, OpenFilesBecomeTheCurrentDirectory) {
  Scratch dir;
  TDirectory* const memory = TDirectory::MemoryDirectory();
  gROOT->SetBatch(kTRUE);
  EXPECT_EQ(gDirectory, memory);
  TH1F h("h", "h", 2, 0, 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.Write(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not associated with a file"),
            std::string::npos);
  {
    TFile a(dir.file("a.root").c_str(), "RECREATE");
    EXPECT_EQ(gDirectory, &a);
    TFile b(dir.file("b.root").c_str(), "RECREATE");
    EXPECT_EQ(gDirectory, &b);
    TFile zombie(dir.file("none.root").c_str());
    // A failed open does not reach the cd at the end of the constructor, so b stays current.
    EXPECT_EQ(gDirectory, &b);
    EXPECT_TRUE(a.cd());
    EXPECT_GT(h.Write(), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(a.cd("sub"));
    testing::internal::GetCapturedStderr();
    b.Close();
    // a was already current, so closing b must not change that. Closing a then falls back to the
    // memory directory, as b is no longer open.
    EXPECT_EQ(gDirectory, &a);
    a.Close();
    EXPECT_EQ(gDirectory, memory);
  }
  TFile a(dir.file("a.root").c_str());
  std::unique_ptr<TObject> back(a.Get("h"));
  EXPECT_NE(back, nullptr);
}

TEST(TFile, FilesThatAreNotContainersAreZombies) {
  Scratch dir;
  std::string const plain = dir.file("plain.db");
  riotest::sql(plain, "CREATE TABLE Objects(name TEXT); INSERT INTO Objects VALUES('h');");
  std::string const newer = dir.file("newer.root");
  riotest::writeSqliteFile(newer, {});
  // The container is valid in everything but its version number, so the refusal can only come from
  // the version check.
  riotest::sql(newer, "PRAGMA user_version = 2");
  std::string const full = dir.file("full.root");
  TH1F h("h", "h", 1000, 0, 1);
  riotest::writeSqliteFile(full, {&h});
  std::string bytes;
  {
    std::ifstream in(full, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string scrambled = bytes;
  // The first 100 bytes, the SQLite database header, stay intact, so the damage lies behind a
  // header that still looks right. An exclusive or with a nonzero constant changes every byte it
  // touches.
  for (std::size_t i = 100; i < scrambled.size(); i += 7)
    scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);

  struct Case {
    char const* what;
    std::string path;
    char const* message;
  };
  // An empty message accepts two outcomes: the file is refused with an error, or it opens but
  // gives no "h". A case with a message must end as a zombie. The explicit length of 16 keeps the
  // NUL that ends the SQLite header string.
  Case const cases[] = {
      {"missing file", dir.file("missing.root"), "cannot be opened"},
      {"directory", dir.file(""), "not a regular file"},
      {"empty file", dir.write("empty.root", ""), "not a ROOT file"},
      {"text file", dir.write("text.root", "run 1 subrun 1 event 1\n"), "not a ROOT file"},
      {"SQLite header only", dir.write("head.root", std::string("SQLite format 3\0", 16)), ""},
      {"SQLite database of another kind", plain, "another kind"},
      {"container of another version", newer, "version 2"},
      {"truncated container", dir.write("cut.root", bytes.substr(0, 1500)), ""},
      {"scrambled container", dir.write("scrambled.root", scrambled), ""},
  };
  for (auto const& c : cases) {
    testing::internal::CaptureStderr();
    TFile f(c.path.c_str());
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(f.IsZombie() || f.Get("h") == nullptr) << c.what;
    if (f.IsZombie()) {
      EXPECT_NE(err.find("Error in <TFile::TFile>"), std::string::npos) << c.what << ": " << err;
      EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
      EXPECT_EQ(f.Get("h"), nullptr);
      EXPECT_FALSE(f.IsOpen());
    } else {
      EXPECT_STREQ(c.message, "") << c.what << " opened";
    }
  }
}

// The JSON form of a histogram with one change.
using Mutation = std::function<void(nlohmann::json&)>;

TEST(TFile, DamagedObjectsAreReportedAndNotRebuilt) {
  Scratch dir;
  TH1F h("h", "h", 4, 0, 4);
  h.Fill(1.5);
  // Four bins with underflow and overflow make six cells; several cases below break the agreement
  // between this number, the axis and the arrays.
  nlohmann::json const good = nlohmann::json::parse(TBufferJSON::ToJSON(&h));
  struct Case {
    char const* what;
    Mutation change;
  };
  Case const cases[] = {
      {"fewer cells than the axis", [](auto& j) { j["fArray"].erase(0); }},
      {"cell count not matching the axis", [](auto& j) { j["fNcells"] = 7; }},
      {"a string among the contents", [](auto& j) { j["fArray"][2] = "x"; }},
      {"no bins", [](auto& j) { j["fXaxis"]["fNbins"] = 0; }},
      {"a billion bins, six values",
       [](auto& j) {
         // Bin and cell counts agree with each other here, so only the six stored values
         // contradict them. A rebuild that believed the counts would ask for about 4 GB of floats.
         j["fXaxis"]["fNbins"] = 1000000000;
         j["fNcells"] = 1000000002;
       }},
      {"fractional bin count", [](auto& j) { j["fXaxis"]["fNbins"] = 4.5; }},
      {"infinite axis limit",
       [](auto& j) { j["fXaxis"]["fXmax"] = std::numeric_limits<double>::infinity(); }},
      {"NaN axis limit", [](auto& j) { j["fXaxis"]["fXmin"] = nullptr; }},
      {"fewer bin edges than bins",
       [](auto& j) {
         // Four bins need five edges, and only four are given.
         j["fXaxis"]["fXbins"] = {0, 1, 2, 3};
       }},
      {"bin edges that do not increase",
       [](auto& j) {
         // The count of five edges is right, but the repeated 1 makes the second bin zero wide.
         j["fXaxis"]["fXbins"] = {0, 1, 1, 3, 4};
       }},
      {"negative sum of squared weights", [](auto& j) { j["fSumw2"] = {0, 0, -1, 0, 0, 0}; }},
      {"errors for some cells only",
       [](auto& j) {
         j["fSumw2"] = {1, 1};
       }},
      {"colour beyond a short", [](auto& j) { j["fLineColor"] = 70000; }},
      {"missing statistics", [](auto& j) { j.erase("fTsumw"); }},
      {"axis that is not an object", [](auto& j) { j["fYaxis"] = 3; }},
      {"another class in the text", [](auto& j) { j["_typename"] = "TH1I"; }},
      {"a class that cannot be read back", [](auto& j) { j["_typename"] = "TF1"; }},
      {"not an object",
       [](auto& j) {
         j = nlohmann::json::array({1, 2});
       }},
  };
  for (auto const& c : cases) {
    std::string const path = dir.file("damaged.root");
    // The undamaged neighbour shows that an error in one object leaves the rest of the file
    // readable.
    TH1F intactCopy(h);
    intactCopy.SetName("intact");
    riotest::writeSqliteFile(path, {&h, &intactCopy});
    nlohmann::json j = good;
    c.change(j);
    // JSON has no infinity or NaN, and dump writes such numbers as null, so the infinite axis
    // limit reaches the file in the same form as the NaN one.
    riotest::setObjectColumn(path, "h", "json", j.dump());
    // The class name is stored in a column as well as in the JSON text. Both must say TF1 here, or
    // the case would merely repeat the one where the two disagree.
    if (std::string(c.what) == "a class that cannot be read back")
      riotest::setObjectColumn(path, "h", "class_name", "TF1");
    TFile f(path.c_str());
    testing::internal::CaptureStderr();
    TObject* obj = f.Get("h");
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(obj, nullptr) << c.what;
    // Deleting null does nothing; this frees the object only if the expectation above has failed.
    delete obj;
    EXPECT_NE(err.find("Error in <TFile::Get>"), std::string::npos) << c.what << ": " << err;
    std::unique_ptr<TObject> intact(f.Get("intact"));
    EXPECT_NE(intact, nullptr) << c.what;
  }
  // Text that is not JSON, and rows of the wrong types.
  std::string const path = dir.file("rows.root");
  TH1F text(h);
  text.SetName("text");
  riotest::writeSqliteFile(path, {&text});
  riotest::setObjectColumn(path, "text", "json", "{\"_typename\": \"TH1F\", [[[");
  // SQLite columns declared without a type take values of any kind, so the new table can hold a
  // blob as JSON and a word as cycle. The "text" row is carried over unchanged.
  riotest::sql(path,
               "ALTER TABLE Objects RENAME TO Old;"
               "CREATE TABLE Objects(name, cycle, class_name, title, json);"
               "INSERT INTO Objects SELECT * FROM Old; DROP TABLE Old;"
               "INSERT INTO Objects VALUES('blob', 1, 'TH1F', '', x'00ff');"
               "INSERT INTO Objects VALUES('cycle', 'one', 'TH1F', '', '{}');");
  TFile f(path.c_str());
  // Opening must succeed, because damage within single rows is to be reported only when the object
  // is asked for.
  ASSERT_FALSE(f.IsZombie());
  for (char const* name : {"text", "blob", "cycle"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.Get(name), nullptr) << name;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos)
        << name;
  }
}

}  // namespace
