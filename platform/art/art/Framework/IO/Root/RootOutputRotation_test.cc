// RootOutput starting new files (fileProperties, file name patterns) in art
// jobs run as programs: a stream of several runs and subruns, some of them
// empty, is written with limits; the files left behind have the names the
// pattern gives, each opens on its own and holds its events with their runs
// and subruns, and RootInput reading the list gives the modules the stream
// the writing job's modules saw, each run and subrun begun and ended once.
#include "art/Framework/IO/Root/DataFileReader.h"

#include "DataFileJob_test.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace {

using datafiletest::runArt;
using datafiletest::Scratch;

// Run 1 with subruns 1 (events 1-3), 2 (events 4-7) and 3 (empty); run 2
// (events 8-10 in subrun 1); run 3 (empty); run 4 (event 11).
std::vector<std::string> streamItems() {
  std::vector<std::string> items{"run 1", "subrun 1 1"};
  for (int e = 1; e <= 3; ++e) items.push_back("event 1 1 " + std::to_string(e));
  items.push_back("subrun 1 2");
  for (int e = 4; e <= 7; ++e) items.push_back("event 1 2 " + std::to_string(e));
  items.insert(items.end(), {"subrun 1 3", "run 2", "subrun 2 1"});
  for (int e = 8; e <= 10; ++e) items.push_back("event 2 1 " + std::to_string(e));
  items.insert(items.end(), {"run 3", "run 4", "subrun 4 1", "event 4 1 11"});
  return items;
}

std::string quoted(std::vector<std::string> const& items) {
  std::string s;
  for (auto const& i : items) s += (s.empty() ? "\"" : ", \"") + i + "\"";
  return s;
}

// The modules' view of the stream: callbacks and the source's product.
std::string const kSeen =
    "seen: { module_type: ArtTestAnalyzer log: \"LOG\" fragments: [ \"daq:V1720\" ] }";

std::string seenBy(std::string const& log) {
  std::string s = kSeen;
  return s.replace(s.find("LOG"), 3, log);
}

// Writes the stream through DataFileTestMaker (products maker:A, B, C) to a
// RootOutput with the given fileName and extra settings; the writing job's
// modules log what they saw to written.log.
std::string writerConfig(Scratch const& dir, std::vector<std::string> const& items,
                         std::string const& fileName, std::string const& outputExtra,
                         std::string const& makerExtra = "") {
  return dir.write(
      "write.fcl",
      "process_name: W\n"
      "source: { module_type: ArtTestSource items: [ " +
          quoted(items) +
          " ] }\n"
          "physics: {\n"
          "  producers: { maker: { module_type: DataFileTestMaker " +
          makerExtra + " } }\n  analyzers: { " + seenBy("written.log") +
          " }\n"
          "  p: [ maker ]\n  e: [ seen, out ]\n  trigger_paths: [ p ]\n  end_paths: [ e ]\n"
          "}\n"
          "outputs: { out: { module_type: RootOutput fileName: \"" +
          fileName + "\" " + outputExtra + " } }\n");
}

// Reads files given with -s, logging to read.log and checking every product.
std::string readerConfig(Scratch const& dir, std::string const& makerExtra = "") {
  std::string words = makerExtra.find("words") == std::string::npos ? "" : makerExtra;
  return dir.write("read.fcl",
                   "process_name: R\n"
                   "physics: {\n  analyzers: { " +
                       seenBy("read.log") + "\n    check: { module_type: DataFileTestCheck " +
                       words +
                       " products: [ \"maker:A\", \"maker:B\", \"maker:C\" ] } }\n"
                       "  e: [ seen, check ]\n"
                       "}\n");
}

// The data files in dir, by name.
std::vector<std::string> dataFiles(Scratch const& dir) {
  std::vector<std::string> names;
  for (auto const& e : std::filesystem::directory_iterator(dir.dir()))
    if (e.path().extension() == ".art") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file's index, opened on its own: "r1 s1.2 e4 e5 ..." in the order written.
std::string contentOf(std::string const& path) {
  art::DataFileReader r(path);
  std::string s;
  art::DataFileReader::IndexEntry e;
  while (r.nextIndexEntry(e)) {
    if (!s.empty()) s += " ";
    switch (e.type) {
      case art::DataFileReader::EntryType::Run:
        s += "r" + std::to_string(e.id.run());
        break;
      case art::DataFileReader::EntryType::SubRun:
        s += "s" + std::to_string(e.id.run()) + "." + std::to_string(e.id.subRun());
        break;
      case art::DataFileReader::EntryType::Event:
        s += "e" + std::to_string(e.id.event());
        break;
    }
  }
  return s;
}

std::vector<std::string> lines(Scratch const& dir, std::string const& name) {
  std::vector<std::string> out;
  std::istringstream in(datafiletest::slurp(dir.file(name)));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::size_t eventsIn(std::string const& content) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = content.find('e', p)) != std::string::npos; ++p) ++n;
  return n;
}

TEST(RootOutputRotation, FilesSplitTheStreamAndReadBackAsIt) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    char const* what;
    std::string fileName, fileProperties, makerExtra;
    Files files;                 // name -> content; empty: checked by the two below
    std::size_t minFiles = 0;    // when files is empty
    std::size_t maxPerFile = 0;  // events per file, when files is empty
  };
  std::vector<Case> const cases{
      {"every 3 events",
       "ev_%#.art",
       "maxEvents: 3",
       "",
       {{"ev_1.art", "r1 s1.1 e1 e2 e3"},
        {"ev_2.art", "r1 s1.2 e4 e5 e6"},
        {"ev_3.art", "r1 s1.2 e7 s1.3 r2 s2.1 e8 e9"},
        {"ev_4.art", "r2 s2.1 e10 r3 r4 s4.1 e11"}}},
      // A file with no event yet is not closed: the empty subrun's file
      // takes run 2; the empty run 3 starts a file named with subrun 0.
      {"at every subrun boundary",
       "sr_r%r_s%s.art",
       "maxEvents: 1 granularity: SubRun",
       "",
       {{"sr_r1_s1.art", "r1 s1.1 e1 e2 e3"},
        {"sr_r1_s2.art", "r1 s1.2 e4 e5 e6 e7"},
        {"sr_r1_s3.art", "r1 s1.3 r2 s2.1 e8 e9 e10"},
        {"sr_r3_s0.art", "r3 r4 s4.1 e11"}}},
      {"at every run boundary",
       "run%06r.art",
       "maxEvents: 1 granularity: Run",
       "",
       {{"run000001.art", "r1 s1.1 e1 e2 e3 s1.2 e4 e5 e6 e7 s1.3"},
        {"run000002.art", "r2 s2.1 e8 e9 e10"},
        {"run000003.art", "r3 r4 s4.1 e11"}}},
      // About 100 kB of products per event.
      {"by size", "size_%02#.art", "maxSize: 250", "words: 2000", {}, 3, 3},
      // 100 ms per event: a file is 0.15 s old after its second event.
      {"by age", "age_%02#.art", "maxAge: 0.15", "sleepMs: 100", {}, 4, 2},
  };
  std::vector<std::string> const items = streamItems();
  for (auto const& c : cases) {
    Scratch dir;
    auto r = runArt(
        dir, {"-c", writerConfig(dir, items, c.fileName,
                                 "fileProperties: { " + c.fileProperties + " }", c.makerExtra)});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    std::vector<std::string> const names = dataFiles(dir);
    std::size_t events = 0;
    for (auto const& name : names) {
      std::string const content = contentOf(dir.file(name));
      if (!c.files.empty()) {
        EXPECT_EQ(c.files.count(name) ? c.files.at(name) : "(no such file expected)", content)
            << c.what << ": " << name;
      } else {
        EXPECT_GE(eventsIn(content), 1u) << c.what << ": " << name << ": " << content;
        EXPECT_LE(eventsIn(content), c.maxPerFile) << c.what << ": " << name << ": " << content;
      }
      events += eventsIn(content);
    }
    EXPECT_EQ(events, 11u) << c.what;
    if (c.files.empty()) {
      EXPECT_GE(names.size(), c.minFiles) << c.what;
    } else {
      EXPECT_EQ(names.size(), c.files.size()) << c.what;
    }
    std::vector<std::string> args{"-c", readerConfig(dir, c.makerExtra)};
    for (auto const& name : names) args.insert(args.end(), {"-s", name});
    r = runArt(dir, args);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("checked 33 products in 11 events"), std::string::npos) << r.out;
    EXPECT_EQ(lines(dir, "read.log"), lines(dir, "written.log")) << c.what;
  }
}

TEST(RootOutputRotation, ANameThatComesAgainStopsTheJobBeforeTheEarlierFileIsTouched) {
  // The input comes back to subrun 1 after subrun 2: one file per subrun
  // named by run and subrun would be written twice.
  Scratch dir;
  std::vector<std::string> const items{"run 1",       "subrun 1 1", "event 1 1 1", "subrun 1 2",
                                       "event 1 2 2", "subrun 1 1", "event 1 1 3"};
  auto const r = runArt(dir, {"-c", writerConfig(dir, items, "x_%r_%s.art",
                                                 "fileProperties: { maxEvents: 1 "
                                                 "granularity: SubRun }")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'x_1_1.art', which is file 1 'x_1_1.art' of this job"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("add %#"), std::string::npos) << r.err;
  EXPECT_EQ(contentOf(dir.file("x_1_1.art")), "r1 s1.1 e1");
  EXPECT_EQ(contentOf(dir.file("x_1_2.art")), "r1 s1.2 e2");
}

TEST(RootOutputRotation, BadPatternsAndLimitsAreRefusedBeforeAnyFile) {
  struct Case {
    std::string fileName, outputExtra;
    std::vector<std::string> inMessage;
  };
  std::vector<Case> const cases{
      {"x.art", "fileProperties: { maxEvents: 2 }", {"outputs.out.fileName", "add %# to it"}},
      {"x_%r.art",
       "fileProperties: { maxEvents: 2 granularity: SubRun }",
       {"'x_%r.art'", "add %#, or %r and %s, to it"}},
      {"x_%t.art", "", {"outputs.out.fileName", "'%t' is not a field"}},
      {"x_%#.art", "fileProperties: { maxEvnts: 2 }", {"outputs.out.fileProperties.maxEvnts"}},
  };
  for (auto const& c : cases) {
    Scratch dir;
    auto const r = runArt(dir, {"-c", writerConfig(dir, streamItems(), c.fileName, c.outputExtra)});
    EXPECT_EQ(r.status, 1) << c.fileName;
    for (auto const& m : c.inMessage) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    EXPECT_TRUE(dataFiles(dir).empty()) << c.fileName;
  }
}

}  // namespace
