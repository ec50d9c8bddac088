// Histogram files in ROOT's format: every class written and read back (raw
// and compressed), the byte layout of a small file, fits stored as TF1,
// directories, refused writes, hostile files (zombies and null objects after
// an error, never a crash), and the SQLite histogram files of before.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "RioScratch_test.hh"
#include "RootFile.hh"
#include "RootObjectReader.hh"
#include "TBufferJSON.h"
#include "TDirectory.h"
#include "TF1.h"
#include "TFile.h"
#include "TGraphErrors.h"
#include "TH1D.h"
#include "TH1F.h"
#include "TH1I.h"
#include "TH2D.h"
#include "TH2F.h"
#include "TList.h"

namespace {

using riotest::Scratch;
using tarn::rootlayer::RootFile;

// Binary mode keeps the bytes as stored, so offsets into the string are file offsets. A file that
// cannot be opened gives an empty string, not an error.
std::string slurp(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Big-endian, as ROOT stores its integers: bytes 00 00 02 41 give 577. The step through unsigned
// char keeps a byte of 0x80 or more from being sign-extended over the higher bytes, and at()
// throws when the offset runs past the end, so a short file fails the test instead of being read
// out of bounds.
std::uint32_t be32(std::string const& b, std::size_t at) {
  auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + i)));
  };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}
std::uint16_t be16(std::string const& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) << 8 |
                                    static_cast<unsigned char>(b.at(at + 1)));
}
// The inverse of be32: the shifts are 24, 16, 8 and 0, so 0x7fffff00 is stored as 7f ff ff 00. It
// overwrites in place, so the file keeps its length and the records after it keep their offsets.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>(v >> (24 - 8 * i));
}

// The parameters are height, centre and width, in the order in which the fit test names them. The
// width divides, so it must not be zero.
double gaussian(double* x, double* p) {
  double const u = (x[0] - p[1]) / p[2];
  return p[0] * std::exp(-0.5 * u * u);
}

// One object of every class, with variable bins, weights, titles and looks.
std::vector<std::unique_ptr<TObject>> everyClass() {
  // The names must differ, because the caller writes the objects into one directory and fetches
  // them back by name.
  std::vector<std::unique_ptr<TObject>> objs;
  // Six edges make five bins of unequal width, so the edges themselves have to be stored; a bin
  // count and a range would not restore them.
  double const edges[] = {0, 0.5, 1, 2, 4, 8};
  auto f = std::make_unique<TH1F>("f", "variable;E [keV];counts", 5, edges);
  f->Sumw2();
  // The weights cycle through 0.5, 1.5 and 2.5, so the sums of squared weights differ from the
  // contents and a lost error array would show.
  for (int i = 0; i < 60; ++i) f->Fill(0.13 * i, 0.5 + (i % 3));
  f->SetLineColor(kBlue);
  f->SetMarkerSize(1.5);
  f->GetXaxis()->SetRangeUser(0.5, 4);
  objs.push_back(std::move(f));
  auto i = std::make_unique<TH1I>("i", "integers", 300, 0, 300);  // large enough to be compressed
  // The values run from -5 to 304, so both the underflow and the overflow bin are filled as well
  // as the 300 bins between.
  for (int k = 0; k < 2000; ++k) i->Fill((k * 13) % 310 - 5);
  objs.push_back(std::move(i));
  auto d = std::make_unique<TH1D>("d", "doubles", 10, -1, 1);
  for (int k = 0; k < 30; ++k) d->Fill(std::sin(k), 1e-3 * k);
  // Only 30 fills were made, so the entry count survives a round trip only if it is stored and not
  // counted again.
  d->SetEntries(1234);
  objs.push_back(std::move(d));
  double const ye[] = {-2, -1, 0, 3};
  auto m = std::make_unique<TH2F>("m", "map;x;y", 5, edges, 3, ye);
  // x reaches 8.91, past the last edge at 8, and y runs from -2.5 to 3.5 around the range -2 to 3,
  // so flow bins on both axes receive contents.
  for (int k = 0; k < 100; ++k) m->Fill(0.09 * k, (k % 7) - 2.5, 1 + k % 2);
  m->GetZaxis()->SetTitle("hits");
  objs.push_back(std::move(m));
  auto dm = std::make_unique<TH2D>("dm", "doubles 2d", 4, 0, 4, 2, 0, 1);
  dm->Sumw2();
  for (int k = 0; k < 20; ++k) dm->Fill(k % 5, 0.1 * (k % 10), 0.25 * k);
  objs.push_back(std::move(dm));
  // 1e300 does not fit in a float, so this point comes back intact only if coordinates are stored
  // in double precision.
  double const x[] = {1, 2, 3}, y[] = {-1, 0.5, 1e300}, ex[] = {0.1, 0, 0.3}, ey[] = {1, 2, 3};
  auto g = std::make_unique<TGraph>(3, x, y);
  g->SetNameTitle("g", "graph;t;V");
  g->SetMarkerStyle(20);
  g->SetMinimum(-5);
  objs.push_back(std::move(g));
  auto ge = std::make_unique<TGraphErrors>(3, x, y, ex, ey);
  ge->SetNameTitle("ge", "with errors");
  objs.push_back(std::move(ge));
  return objs;
}

// Each compression level gets its own file, written in an inner scope so that the TFile is
// destroyed, and the file thereby completed, before it is opened again. The comparison is of whole
// JSON texts, so one differing member is enough to fail it.
TEST(RootFormat, EveryClassReadsBackAsWritten) {
  Scratch dir;
  auto const objs = everyClass();
  for (int compress : {0, 1, 6}) {
    std::string const path = dir.file("every" + std::to_string(compress) + ".root");
    {
      TFile f(path.c_str(), "RECREATE", "", compress);
      for (auto const& o : objs) EXPECT_GT(f.WriteTObject(o.get()), 0) << o->GetName();
    }
    TFile f(path.c_str());
    ASSERT_FALSE(f.IsZombie()) << compress;
    for (auto const& o : objs) {
      // The caller owns what Get returns for a histogram or graph, hence the unique_ptr.
      std::unique_ptr<TObject> back(f.Get(o->GetName()));
      ASSERT_NE(back, nullptr) << o->GetName();
      EXPECT_STREQ(back->ClassName(), o->ClassName());
      // Everything the JSON form carries: contents, errors, edges, entries,
      // statistics, ranges, titles, looks.
      EXPECT_EQ(TBufferJSON::ToJSON(back.get()), TBufferJSON::ToJSON(o.get()))
          << o->GetName() << " " << compress;
    }
    // Records are compressed when compression is on and they exceed 256 bytes.
    RootFile raw(path, RootFile::Mode::Read);
    for (auto const& k : raw.keys(RootFile::kTop)) {
      // nbytes counts key and stored payload together, so nbytes - keylen is the stored size. A
      // raw record has the two sizes equal, for example 577 - 35 = 542 against an objlen of 542; a
      // compressed one stores fewer bytes than objlen.
      bool const zipped = k.objlen > k.nbytes - k.keylen;
      EXPECT_EQ(zipped, compress > 0 && k.objlen > 256) << k.name << " " << compress;
    }
  }
}

TEST(RootFormat, ASmallFileHasTheDocumentedLayout) {
  Scratch dir;
  std::string const path = dir.file("min.root");
  {
    // Compression is off so that the object's bytes can be checked at fixed offsets.
    TFile f(path.c_str(), "RECREATE", "", 0);
    TH1F h("h", "h", 2, 0, 2);
    h.Fill(0.5);
    h.Fill(1.5);
    h.Fill(1.5);
    f.WriteTObject(&h);
  }
  std::string const b = slurp(path);
  ASSERT_GT(b.size(), 300u);
  EXPECT_EQ(b.substr(0, 4), "root");
  EXPECT_EQ(be32(b, 8), 100u);       // fBEGIN
  EXPECT_EQ(be32(b, 12), b.size());  // fEND
  std::uint32_t const nbytesName = be32(b, 28);
  // 26 bytes of fixed key fields, 6 for the counted class name TFile, then name and title both in
  // the key and after it. A pair takes path.size() + 2 bytes: a length byte and the path, and a
  // length byte for the empty title. A path of 20 characters gives 26 + 6 + 44 = 76.
  EXPECT_EQ(nbytesName, 26 + 6 + (path.size() + 2) * 2);  // key + name and (empty) title, twice
  EXPECT_EQ(static_cast<unsigned char>(b[32]), 4);        // fUnits
  // The top directory's key, then the histogram's record: 35 bytes of key and
  // 542 of object, as ROOT writes this histogram.
  std::uint32_t const top = be32(b, 100);
  // A key starts with the length of its whole record, so adding that to the record's offset leads
  // to the next record.
  std::size_t const h = 100 + top;
  // 577 is the 35 bytes of key plus the 542 of object. The key is 26 fixed bytes, 5 for the class
  // name, and 2 each for name and title, all with their length byte.
  EXPECT_EQ(be32(b, h), 577u);
  EXPECT_EQ(be32(b, h + 6), 542u);
  EXPECT_EQ(be16(b, h + 14), 35);
  EXPECT_EQ(be32(b, h + 18), h);     // fSeekKey
  EXPECT_EQ(be32(b, h + 22), 100u);  // fSeekPdir
  EXPECT_EQ(b.substr(h + 26, 9), std::string("\x04TH1F\x01h\x01h", 9));
  // The high bit flag marks the word as a byte count. The count leaves out its own four bytes: 542
  // - 4 = 538.
  EXPECT_EQ(be32(b, h + 35), 0x40000000u | 538);  // TH1F byte count, then version 3
  EXPECT_EQ(be16(b, h + 39), 3);
  // The StreamerInfo record and the free segments, where the header says.
  std::uint32_t const seekInfo = be32(b, 37), nbytesInfo = be32(b, 41);
  // The key fields and strings compared below end 44 bytes into the record, so this bound covers
  // them.
  ASSERT_LT(seekInfo + 64, b.size());
  EXPECT_EQ(be32(b, seekInfo), nbytesInfo);
  EXPECT_EQ(b.substr(seekInfo + 26, 18),
            std::string("\x05TList\x0cStreamerInfo", 19).substr(0, 18));
  std::uint32_t const seekFree = be32(b, 16);
  ASSERT_EQ(seekFree + be32(b, 20), b.size());  // the last record
  // The 16-bit field at offset 14 of a key is the key's length; the payload begins that many bytes
  // after the record's start.
  std::size_t const freeData = seekFree + be16(b, seekFree + 14);
  EXPECT_EQ(be16(b, freeData), 1);
  // The one free segment starts where the file ends and reaches to 2000000000, the limit of the
  // small form, so it describes the room left for appending.
  EXPECT_EQ(be32(b, freeData + 2), b.size());
  EXPECT_EQ(be32(b, freeData + 6), 2000000000u);
}

TEST(RootFormat, FitsAreStoredAsFunctions) {
  Scratch dir;
  std::string const path = dir.file("fit.root");
  TH1F peak("peak", "peak", 40, -4, 4);
  // The product of sine and cosine stays within -2 to 2, well inside the axis, and is the same on
  // each run, so the fit has a repeatable peak around zero.
  for (int i = 0; i < 3000; ++i) peak.Fill(2 * std::sin(i * 0.731) * std::cos(i * 1.37));
  TF1 fit("gaus", gaussian, -4, 4, 3);
  fit.SetParameters(100, 0, 1);
  fit.SetParNames("Constant", "Mean", "Sigma");
  // Q keeps the fit quiet and 0 keeps it from being drawn. A status other than 0 ends the test,
  // since the checks below compare the file with the fitted values.
  ASSERT_EQ(peak.Fit(&fit, "Q0"), 0);
  { TFile(path.c_str(), "RECREATE").WriteTObject(&peak); }

  RootFile file(path, RootFile::Mode::Read);
  auto const* key = file.find(RootFile::kTop, "peak", 0);
  ASSERT_NE(key, nullptr);
  // The key's length goes along with the payload because in ROOT's format references back to
  // earlier objects and classes are counted from the start of the key, not of the payload.
  auto const j = tarn::rootlayer::readObject(file.payload(*key), key->className, key->keylen);
  auto const& functions = j.at("fFunctions").at("arr");
  ASSERT_EQ(functions.size(), 1u);
  auto const& f = functions[0];
  EXPECT_EQ(f.at("_typename"), "TF1");
  EXPECT_EQ(f.at("fName"), "gaus");
  EXPECT_EQ(f.at("fNpar"), 3);
  EXPECT_DOUBLE_EQ(f.at("fChisquare").get<double>(), fit.GetChisquare());
  EXPECT_EQ(f.at("fNDF"), fit.GetNDF());
  EXPECT_EQ(f.at("fNpfits"), fit.GetNumberFitPoints());
  auto const& params = f.at("fParams");
  ASSERT_EQ(params.at("_typename"), "TF1Parameters");
  for (int p = 0; p < 3; ++p) {
    EXPECT_DOUBLE_EQ(params.at("fParameters")[p].get<double>(), fit.GetParameter(p)) << p;
    EXPECT_DOUBLE_EQ(f.at("fParErrors")[p].get<double>(), fit.GetParError(p)) << p;
    EXPECT_EQ(params.at("fParNames")[p], fit.GetParName(p)) << p;
  }
  // The curve readers draw: fNpx+1 values, then the range.
  auto const& save = f.at("fSave");
  ASSERT_EQ(save.size(), static_cast<std::size_t>(fit.GetNpx() + 3));
  // The points are evenly spaced from -4 to 4, so with an even fNpx the middle one lies at x = 0.
  // With 100 steps there are 103 values: 0 to 100 are the curve, 101 is the lower limit and 102
  // the upper, checked next.
  EXPECT_DOUBLE_EQ(save[fit.GetNpx() / 2].get<double>(), fit.Eval(0));
  EXPECT_DOUBLE_EQ(save[fit.GetNpx() + 2].get<double>(), 4);

  // TFile gives the histogram back with its fit: the function's code is not
  // in the file, so it evaluates to the saved curve.
  TFile tf(path.c_str());
  std::unique_ptr<TH1F> back(dynamic_cast<TH1F*>(tf.Get("peak")));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(TBufferJSON::ToJSON(back.get()), TBufferJSON::ToJSON(&peak));
  TF1* again = back->GetFunction("gaus");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->GetParName(2), "Sigma");
  EXPECT_EQ(again->GetParameter(1), fit.GetParameter(1));
  EXPECT_EQ(again->GetParError(1), fit.GetParError(1));
  EXPECT_EQ(again->GetNDF(), fit.GetNDF());
  // With 100 steps over a range of 8 the points are 0.08 apart, and point 51 is -4 + 51 * 0.08 =
  // 0.08. The value is therefore a stored one and can be compared exactly.
  EXPECT_EQ(again->Eval(0.08), fit.Eval(0.08));  // a saved point
  // 0.1 falls between the points at 0.08 and 0.16, so the result is interpolated; the tolerance is
  // a thousandth of the fitted height.
  EXPECT_NEAR(again->Eval(0.1), fit.Eval(0.1), 1e-3 * fit.GetParameter(0));
  EXPECT_EQ(again->Eval(5), 0);  // outside the range
}

TEST(RootFormat, DirectoriesHoldTheirObjects) {
  Scratch dir;
  std::string const path = dir.file("dirs.root");
  // This one histogram is written into three directories under the same name. Its title is changed
  // before each write, so the title read back tells which record a path led to.
  TH1F h("h", "top", 2, 0, 2);
  {
    TFile f(path.c_str(), "RECREATE");
    TDirectory* mod = f.mkdir("ana", "ana (Analyzer) folder");
    ASSERT_NE(mod, nullptr);
    EXPECT_STREQ(mod->GetTitle(), "ana (Analyzer) folder");
    EXPECT_TRUE(mod->IsWritable());
    // Must come before h.Write(), which takes no directory and writes into the current one.
    EXPECT_TRUE(mod->cd());
    EXPECT_EQ(gDirectory, mod);
    h.SetTitle("in ana");
    EXPECT_GT(h.Write(), 0);  // into the current directory
    // Both levels are made in one call, and the pointer returned is the innermost directory, as
    // the lookups below confirm.
    TDirectory* deep = f.mkdir("x/y");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(f.GetDirectory("x/y"), deep);
    EXPECT_EQ(deep->GetDirectory(".."), f.GetDirectory("x"));
    // A path with a leading slash is resolved from the top of the file, not from the directory
    // asked.
    EXPECT_EQ(deep->GetDirectory("/ana"), mod);
    h.SetTitle("deep");
    EXPECT_GT(deep->WriteTObject(&h), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.mkdir("ana"), nullptr);  // exists
    EXPECT_FALSE(f.cd("nowhere"));
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("exists already"), std::string::npos) << err;
    EXPECT_NE(err.find("does not exist"), std::string::npos) << err;
    // With the third argument true, a directory that exists is returned instead of being reported
    // as an error.
    EXPECT_EQ(f.mkdir("ana", "", kTRUE), mod);
    EXPECT_NE(f.mkdir("empty"), nullptr);
    // Makes a directory other than the top current, so that the write through f below shows
    // WriteTObject using the directory it is called on and not gDirectory.
    EXPECT_TRUE(f.cd("x/y"));
    EXPECT_EQ(gDirectory, deep);
    h.SetTitle("top");
    EXPECT_GT(f.WriteTObject(&h), 0);
    // Closing the file leaves the memory directory current.
  }
  // The current directory was x/y of the file just destroyed; without the reset gDirectory would
  // point to a directory that is gone.
  EXPECT_EQ(gDirectory, TDirectory::MemoryDirectory());

  TFile f(path.c_str());
  ASSERT_FALSE(f.IsZombie());
  auto titleOf = [&](TDirectory* d, char const* name) {
    // The unique_ptr deletes what it gets, so this helper is for histograms and must not be given
    // the name of a directory, which the file owns. A null directory counts as nothing found.
    std::unique_ptr<TObject> o(d ? d->Get(name) : nullptr);
    return o ? std::string(o->GetTitle()) : std::string("(none)");
  };
  EXPECT_EQ(titleOf(&f, "h"), "top");
  EXPECT_EQ(titleOf(&f, "ana/h"), "in ana");
  EXPECT_EQ(titleOf(&f, "x/y/h;1"), "deep");
  EXPECT_EQ(titleOf(f.GetDirectory("x"), "y/h"), "deep");
  // An h exists at the top and in x/y, but not in x itself: the lookup searches neither upwards
  // nor downwards.
  EXPECT_EQ(titleOf(&f, "x/h"), "(none)");
  EXPECT_EQ(titleOf(&f, "missing/h"), "(none)");
  TDirectory* empty = nullptr;
  f.GetObject("empty", empty);  // directories belong to the file
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty, f.GetDirectory("empty"));
  EXPECT_EQ(titleOf(empty, "h"), "(none)");
  EXPECT_FALSE(empty->IsWritable());
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.mkdir("new"), nullptr);
  EXPECT_EQ(empty->WriteTObject(&h), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("reading only"), std::string::npos);
  EXPECT_TRUE(empty->cd());
  EXPECT_EQ(gDirectory, empty);
  // Close() while a directory of the file is current has to reset gDirectory just as destruction
  // does. The pointer in empty must not be used after this.
  f.Close();
  EXPECT_EQ(gDirectory, TDirectory::MemoryDirectory());
  testing::internal::CaptureStderr();
  EXPECT_EQ(TDirectory::MemoryDirectory()->mkdir("m"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a directory of a file"),
            std::string::npos);
}

TEST(RootFormat, WritesThatCannotBeMadeAreRefused) {
  Scratch dir;
  std::string const path = dir.file("refused.root");
  TH1F h("h", "h", 2, 0, 2);
  TF1 fn("fn", gaussian, 0, 1, 3);
  // Above the 4096 bytes of RootFile::kMaxNameBytes.
  std::string const longName(5000, 'n');
  {
    TFile f(path.c_str(), "RECREATE");
    ASSERT_NE(f.mkdir("sub"), nullptr);
    // A null name stands for the object's own name, so the function would be stored as "fn"; the
    // lookup after reopening checks that it was not.
    struct Case {
      char const* what;
      TObject const* obj;
      char const* name;
    };
    Case const cases[] = {{"a class with no ROOT-format writer", &fn, nullptr},
                          {"a name with a directory separator", &h, "a/b"},
                          {"the name of a directory", &h, "sub"},
                          {"a name of more than 4096 bytes", &h, longName.c_str()}};
    for (auto const& c : cases) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(f.WriteTObject(c.obj, c.name), 0) << c.what;
      EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in <TFile::WriteTObject>"),
                std::string::npos)
          << c.what;
    }
    // The refusals above must leave the file usable: a valid write still succeeds and is read back
    // after reopening.
    EXPECT_GT(f.WriteTObject(&h), 0);
    // A function list holding something other than a function: the
    // histogram is written without it, with a warning.
    TH1F noted("noted", "noted", 2, 0, 2);
    noted.GetListOfFunctions()->Add(new TNamed("note", "a note"));
    testing::internal::CaptureStderr();
    EXPECT_GT(f.WriteTObject(&noted), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("TNamed in a function list is not written"),
        std::string::npos);
  }
  TFile f(path.c_str());
  std::unique_ptr<TObject> back(f.Get("h"));
  EXPECT_NE(back, nullptr);
  EXPECT_EQ(f.Get("fn"), nullptr);
  std::unique_ptr<TH1F> noted(dynamic_cast<TH1F*>(f.Get("noted")));
  ASSERT_NE(noted, nullptr);
  EXPECT_EQ(noted->GetListOfFunctions()->GetSize(), 0);

  // A title too long for the file's key: refused before the file there is
  // replaced.
  std::string const longTitle(40000, 't');
  testing::internal::CaptureStderr();
  {
    // The key's length is a signed 16-bit number, at most 32767, so a title of 40000 bytes cannot
    // fit. The refusal has to come before the old file is touched, which the read of h afterwards
    // proves.
    TFile replaced(path.c_str(), "RECREATE", longTitle.c_str());
    EXPECT_TRUE(replaced.IsZombie());
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too long"), std::string::npos);
  // The temporary TFile is gone at the end of this statement, so the histogram has to live on
  // without its file.
  std::unique_ptr<TObject> still(TFile(path.c_str()).Get("h"));
  EXPECT_NE(still, nullptr) << "the refused RECREATE removed the file";
}

TEST(RootFormat, WriteCompletesTheFileWhileItStaysOpen) {
  Scratch dir;
  std::string const path = dir.file("flushed.root");
  TH1F h("h", "first", 2, 0, 2);
  TFile f(path.c_str(), "RECREATE");
  f.WriteTObject(&h);
  EXPECT_GT(f.Write(), 0);
  EXPECT_EQ(f.Write(), 0);  // nothing new
  // Opens the path a second time while f still has it open for writing, so it sees what is on disk
  // and not what f holds in memory.
  auto titleIn = [&](char const* name) {
    TFile other(path.c_str());
    std::unique_ptr<TObject> o(other.IsZombie() ? nullptr : other.Get(name));
    return o ? std::string(o->GetTitle()) : std::string("(none)");
  };
  EXPECT_EQ(titleIn("h"), "first");
  h.SetTitle("second");
  // The new records are appended, while the header and keys lists on disk still describe the state
  // of the last Write(). That is why the reader below finds the earlier contents and no new
  // directory.
  f.mkdir("later")->WriteTObject(&h);
  EXPECT_EQ(titleIn("later/h"), "(none)");  // not yet flushed: the first state is read
  EXPECT_EQ(titleIn("h"), "first");
  f.Close();
  EXPECT_EQ(titleIn("later/h"), "second");
  EXPECT_EQ(titleIn("h;1"), "first");
}

// A file with directories and compressed records, the model of the hostile
// files below.
std::string goodFile(Scratch const& dir) {
  std::string const path = dir.file("good.root");
  TFile f(path.c_str(), "RECREATE");
  TH1F big("big", "big", 500, 0, 1);
  // The largest product, 4999 * 7919 = 39587081, fits in an int. The values cover 0 to 0.999, and
  // 500 bins of four bytes lie far above the 256 bytes from which records are compressed.
  for (int i = 0; i < 5000; ++i) big.Fill((i * 7919 % 1000) / 1000.0);
  // This write must come before the directory is made: the hostile cases take the first key of the
  // top list to be big and the second to be sub.
  f.WriteTObject(&big);
  TDirectory* sub = f.mkdir("sub");
  TH1F h("h", "h", 2, 0, 2);
  sub->WriteTObject(&h);
  // The keys lists and the header are written on closing, so the bytes can be read only after it.
  f.Close();
  return slurp(path);
}

// The descriptors the process holds open.
std::size_t openDescriptors() {
  // The listing itself holds a descriptor while it is counted. It does so on each call, so two
  // counts can still be compared.
  auto const fds = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

// Offsets are worked out from the intact file, and each case then changes a copy of it. A case
// passes if the file is refused with its message, or if it opens and Get reports an error; damage
// that goes unnoticed fails.
TEST(RootFormat, HostileFilesAreRefusedWithoutCrashing) {
  Scratch dir;
  std::string const good = goodFile(dir);
  // Counted after goodFile has closed its file, and before the first damaged one is opened.
  std::size_t const descriptors = openDescriptors();
  std::uint32_t const nbytesName = be32(good, 28);
  // The top record holds key, name and title before its directory header. Offset 26 in that header
  // is the position of the keys list, after a 2-byte version and six 4-byte fields.
  std::size_t const topHeader = 100 + nbytesName;
  std::uint32_t const topKeys = be32(good, topHeader + 26);
  std::size_t const topList = topKeys + be16(good, topKeys + 14);  // keys-list payload: nkeys, keys
  // Skips the four-byte number of keys. The heads then follow one another without payloads, so the
  // second key starts one key length after the first.
  std::size_t const firstKey = topList + 4;
  std::uint32_t const bigAt = be32(good, firstKey + 18);
  std::size_t const bigData = bigAt + be16(good, bigAt + 14);
  std::uint32_t const subAt = be32(good, firstKey + be16(good, firstKey + 14) + 18);
  // Unlike the top record, a sub-directory's record has its header directly after the key.
  std::size_t const subHeader = subAt + be16(good, subAt + 14);

  struct Case {
    char const* what;
    std::function<void(std::string&)> change;
    char const* message;  // in the error, when the file is refused
  };
  // The minimum lets a cut shorten the file but not extend it with zero bytes.
  auto cut = [](std::size_t n) { return [n](std::string& b) { b.resize(std::min(n, b.size())); }; };
  Case const cases[] = {
      {"cut inside the header", cut(60), "cut short"},
      {"cut after the header", cut(101), "cut short"},
      {"cut in the middle", cut(good.size() / 2), "cut short"},
      {"cut before the last record", cut(good.size() - 20), "cut short"},
      {"no magic", [](auto& b) { b[0] = 'R'; }, "not a ROOT file"},
      {"top directory past the end", [](auto& b) { put32(b, 8, 0x7fffff00); },
       "not inside the file"},
      {"no name length", [](auto& b) { put32(b, 28, 0); }, "name length"},
      {"keys list past the end", [&](auto& b) { put32(b, topHeader + 26, 0x7fff0000); },
       "past the end"},
      {"a billion keys", [&](auto& b) { put32(b, topList, 1000000000); },
       "more than the data hold"},
      {"negative key count", [&](auto& b) { put32(b, topList, 0xffffffff); }, "negative count"},
      {"a key of the wrong length", [&](auto& b) { b[firstKey + 15] ^= 0x10; }, "differs from"},
      {"an object of 2 GB", [&](auto& b) { put32(b, firstKey + 6, 0x7fffffff); }, ""},
      {"a damaged compressed block", [&](auto& b) { b[bigData + 30] ^= 0x55; }, ""},
      {"a compressed block of another method", [&](auto& b) { b[bigData] = 'X'; }, ""},
      {"a directory that holds itself", [&](auto& b) { put32(b, subHeader + 26, topKeys); },
       "met twice"},
      {"every seventh byte scrambled",
       [](auto& b) {
         // Starting at 100 leaves the header readable, so the damage is met in the records. The
         // mask is not zero, so each byte touched really changes.
         for (std::size_t i = 100; i < b.size(); i += 7) b[i] = static_cast<char>(b[i] ^ 0x5a);
       },
       ""},
  };
  for (auto const& c : cases) {
    std::string bytes = good;
    c.change(bytes);
    std::string const path = dir.write("hostile.root", bytes);
    testing::internal::CaptureStderr();
    {
      TFile f(path.c_str());
      for (char const* name : {"big", "sub/h", "h", "sub"}) {
        std::unique_ptr<TObject> o(f.Get(name));
        if (o && !f.GetDirectory(name)) {
          EXPECT_STREQ(o->ClassName(), "TH1F") << c.what;
        }
        // Directories belong to the file, so the unique_ptr must give the pointer up before it
        // goes out of scope, or the directory would be deleted twice.
        if (f.GetDirectory(name)) o.release();
      }
      std::string const err = testing::internal::GetCapturedStderr();
      if (f.IsZombie()) {
        EXPECT_NE(err.find("Error in <TFile::TFile>"), std::string::npos) << c.what << ": " << err;
        // Requiring the case's own message keeps a refusal for some other reason from passing as
        // the expected one.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
      } else {
        EXPECT_STREQ(c.message, "") << c.what << " opened";
      }
      bool const somethingWrong =
          f.IsZombie() || err.find("Error in <TFile::Get>") != std::string::npos;
      EXPECT_TRUE(somethingWrong) << c.what << ": not noticed";
    }
  }
  // The constructor fails for refused files, so it has to close the descriptor it opened on that
  // path too; one leak in the loop would raise the count.
  EXPECT_EQ(openDescriptors(), descriptors) << "a refused file keeps its descriptor open";
}

TEST(RootFormat, SqliteHistogramFilesOfBeforeStillRead) {
  // Written by TFile before it wrote ROOT's format: "counts" (TH1F, 20 bins
  // from -0.5, filled with i % 17 for i < 50; a second cycle after one more
  // Fill(3)), "weighted" (TH1F with Fill(1.5, 2), Fill(1.5, 0.5), Fill(3.5,
  // 4)), "ints" (TH1I, 4 bins on [0, 8), filled 0..8), "map" (TH2F 3x2 with
  // Fill(0.5, -0.5) and Fill(2.5, 0.5, 3)), "graph" (3 points) and "fitted"
  // (TH1F with contents 10, 20, ... 100 and a straight-line fit "line").
  TFile f(RIO_TEST_DATA "/sqlite_histograms.root");
  ASSERT_FALSE(f.IsZombie());
  EXPECT_FALSE(f.IsWritable());
  // Without a cycle the highest is returned, here the one with the extra fill; ";1" asks for the
  // earlier one.
  std::unique_ptr<TH1F> counts(dynamic_cast<TH1F*>(f.Get("counts")));
  std::unique_ptr<TH1F> first(dynamic_cast<TH1F*>(f.Get("counts;1")));
  ASSERT_TRUE(counts && first);
  EXPECT_EQ(counts->GetEntries(), 51);
  EXPECT_EQ(first->GetEntries(), 50);
  // i % 17 is 3 for i = 3, 20 and 37, hence three; the second cycle's extra Fill(3) makes four.
  EXPECT_EQ(first->GetBinContent(first->FindBin(3)), 3);
  EXPECT_EQ(counts->GetBinContent(counts->FindBin(3)), 4);
  EXPECT_STREQ(counts->GetXaxis()->GetTitle(), "count");
  std::unique_ptr<TH1F> weighted(dynamic_cast<TH1F*>(f.Get("weighted")));
  ASSERT_NE(weighted, nullptr);
  EXPECT_DOUBLE_EQ(weighted->GetBinContent(2), 2.5);
  // The squared weights add up to 2 * 2 + 0.5 * 0.5 = 4.25. Bin 4 has a single fill of weight 4,
  // so its error is 4.
  EXPECT_DOUBLE_EQ(weighted->GetBinError(2), std::sqrt(4.25));
  EXPECT_DOUBLE_EQ(weighted->GetBinError(4), 4);
  std::unique_ptr<TH1I> ints(dynamic_cast<TH1I*>(f.Get("ints")));
  ASSERT_NE(ints, nullptr);
  // The bins are 2 wide, so the first takes the values 0 and 1.
  EXPECT_EQ(ints->GetBinContent(1), 2);
  EXPECT_EQ(ints->GetBinContent(5), 1);  // the overflow: 8
  std::unique_ptr<TH2F> map(dynamic_cast<TH2F*>(f.Get("map")));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetBinContent(3, 2), 3);
  EXPECT_EQ(map->GetBinContent(1, 1), 1);
  std::unique_ptr<TGraph> graph(dynamic_cast<TGraph*>(f.Get("graph")));
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->GetN(), 3);
  EXPECT_EQ(graph->GetY()[1], 20);
  std::unique_ptr<TH1F> fitted(dynamic_cast<TH1F*>(f.Get("fitted")));
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(fitted->GetBinContent(4), 40);
  TF1 const* line = fitted->GetFunction("line");
  ASSERT_NE(line, nullptr);
  // Bin n has its centre at n - 0.5, and 5 + 10 * (n - 0.5) = 10 n, the stored content. Ten points
  // less two parameters leave 8 degrees of freedom.
  EXPECT_NEAR(line->GetParameter(0), 5, 1e-6);  // contents 5 + 10 x at the bin centres
  EXPECT_NEAR(line->GetParameter(1), 10, 1e-6);
  EXPECT_EQ(line->GetNDF(), 8);
  // The old file is read, never changed.
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.WriteTObject(counts.get()), 0);
  EXPECT_EQ(f.mkdir("d"), nullptr);
  testing::internal::GetCapturedStderr();
}

}  // namespace
