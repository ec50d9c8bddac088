// The TFileService's directories: an art job whose two analyzers make
// histograms of the same names (in the constructor, in beginJob through
// mkdir, at each end of run through adopt) leaves each module's objects,
// with what that module filled, in the directory of its label; and the
// service used directly puts objects in the directory of the current module
// (the top outside modules) and refuses bad directory names and a closed file.
#include "ArtJob_test.hh"

#include "art/Framework/Core/ModuleBase.h"
#include "art/Framework/Services/Optional/TFileService.h"
#include "cetlib/exception.h"
#include "fhiclcpp/ParameterSet.h"

#include "TFile.h"
#include "TH1F.h"
#include "TH1I.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using arttest::runArt;
using arttest::ScratchDir;

template <class T>
std::unique_ptr<T> get(TFile& f, std::string const& namecycle) {
  T* obj = nullptr;
  f.GetObject(namecycle.c_str(), obj);
  return std::unique_ptr<T>(obj);
}

std::string title(TFile& f, std::string const& path) {
  TDirectory* d = f.GetDirectory(path.c_str());
  return d ? d->GetTitle() : "(no directory " + path + ")";
}

// The category of the cet::exception that f throws, or "" when it throws none.
std::string thrown(std::function<void()> const& f) {
  try {
    f();
  } catch (cet::exception const& e) {
    return e.category();
  }
  return "";
}

TEST(TFileServiceDirs, EachModuleFillsTheDirectoryOfItsLabel) {
  ScratchDir dir;
  dir.write("job.fcl", R"(
process_name: TEST
services: { TFileService: { fileName: "hists.root" } message: { destinations: {} } }
source: {
  module_type: ArtTestSource
  items: ["run 1", "subrun 1 0", "event 1 0 1", "event 1 0 2", "run 2", "event 2 0 3"]
}
physics: {
  analyzers: {
    a: { module_type: ArtTestHistogrammer fill: 2.5 }
    b: { module_type: ArtTestHistogrammer fill: 7.5 }
  }
  e: [a, b]
}
)");
  auto const r = runArt(dir, {"-c", "job.fcl"});
  ASSERT_EQ(r.status, 0) << r.err;
  TFile f(dir.file("hists.root").c_str());
  ASSERT_FALSE(f.IsZombie());
  EXPECT_EQ(get<TH1F>(f, "h"), nullptr) << "nothing was made outside the modules";
  struct Module {
    std::string label;
    double filled;
    double other;
  };
  for (Module const& m : {Module{"a", 2.5, 7.5}, Module{"b", 7.5, 2.5}}) {
    SCOPED_TRACE(m.label);
    EXPECT_EQ(title(f, m.label), m.label + " (ArtTestHistogrammer) folder");
    EXPECT_EQ(title(f, m.label + "/sub"), "events seen");
    auto h = get<TH1F>(f, m.label + "/h");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(h->GetTitle()), "filled by " + m.label);
    EXPECT_EQ(h->GetEntries(), 3);
    EXPECT_EQ(h->GetBinContent(h->FindFixBin(m.filled)), 3);
    EXPECT_EQ(h->GetBinContent(h->FindFixBin(m.other)), 0);
    auto events = get<TH1I>(f, m.label + "/sub/events");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->GetEntries(), 3);
    EXPECT_EQ(events->GetBinContent(events->FindFixBin(3)), 1);
    // One copy per run, as it stood at the end of that run.
    for (int run = 1; run <= 2; ++run) {
      auto atEnd = get<TH1F>(f, m.label + "/atEnd;" + std::to_string(run));
      ASSERT_NE(atEnd, nullptr) << "run " << run;
      EXPECT_EQ(atEnd->GetBinContent(atEnd->FindFixBin(m.filled)), run == 1 ? 2 : 3);
    }
    EXPECT_EQ(get<TH1F>(f, m.label + "/atEnd;3"), nullptr);
  }
}

TEST(TFileServiceDirs, ObjectsGoWhereTheCurrentModuleIs) {
  ScratchDir dir;
  fhicl::ParameterSet ps;
  ps.put<std::string>("fileName", dir.file("direct.root"));
  art::ActivityRegistry reg;
  art::TFileService tfs(ps, reg);
  auto make = [&](char const* name) { tfs.make<TH1F>(name, name, 4, 0., 4.)->Fill(1); };
  make("outside");
  art::ModuleDescription const outer{"outer", "OuterType", art::ModuleType::PRODUCER, "P"};
  art::ModuleDescription const inner{"inner", "InnerType", art::ModuleType::FILTER, "P"};
  {
    art::detail::ModuleCall const call(outer);
    EXPECT_EQ(tfs.currentPath(), "outer");
    make("first");
    {
      art::detail::ModuleCall const nested(inner);
      make("nested");
    }
    make("second");  // back in outer
    tfs.mkdir("deeper").mkdir("deepest").make<TH1F>("leaf", "leaf", 2, 0., 2.);
    for (std::string const bad : {"", "a/b", "a;1"})
      EXPECT_EQ(thrown([&] { tfs.mkdir(bad); }), "LogicError") << "'" << bad << "'";
  }
  EXPECT_EQ(tfs.currentPath(), "");
  make("outsideAgain");
  EXPECT_EQ(thrown([&] { tfs.adopt(std::unique_ptr<TH1F>()); }), "LogicError");
  reg.sPostEndJob.invoke();  // the end of the job writes and closes the file
  EXPECT_EQ(thrown([&] { make("late"); }), "LogicError");

  TFile f(dir.file("direct.root").c_str());
  ASSERT_FALSE(f.IsZombie());
  for (std::string const path : {"outside", "outer/first", "inner/nested", "outer/second",
                                 "outer/deeper/deepest/leaf", "outsideAgain"})
    EXPECT_NE(get<TH1F>(f, path), nullptr) << path;
  for (std::string const path : {"first", "nested", "outer/nested", "outer/outside"})
    EXPECT_EQ(get<TH1F>(f, path), nullptr) << path;
  EXPECT_EQ(title(f, "outer"), "outer (OuterType) folder");
  EXPECT_EQ(title(f, "inner"), "inner (InnerType) folder");
  EXPECT_EQ(title(f, "outer/deeper"), "deeper");
}

}  // namespace
