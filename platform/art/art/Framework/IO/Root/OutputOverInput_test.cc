// A job whose output would write over one of its inputs is refused before
// anything is opened for writing, whatever the spelling of the name (the
// same name, ./name, an absolute path, a symbolic or a hard link, a name
// pattern that can give the input's name), and so are a histogram file and
// a --debug-config file over an input: exit status 1, a message naming both
// files, and the input left as it was.
#include "DataFileJob_test.hh"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using datafiletest::runArt;
using datafiletest::Scratch;
using datafiletest::slurp;

// Writes in.art (4 events) with the data-file test maker.
void writeInput(Scratch const& dir) {
  std::string const config =
      dir.write("make-input.fcl",
                "process_name: W\n"
                "source: { module_type: EmptyEvent numberEvents: 4 }\n"
                "physics: { producers: { maker: { module_type: DataFileTestMaker } }\n"
                "  p: [ maker ] e: [ out ] trigger_paths: [ p ] end_paths: [ e ] }\n"
                "outputs: { out: { module_type: RootOutput fileName: \"in.art\" } }\n");
  auto const r = runArt(dir, {"-c", config});
  // ASSERT_EQ returns from the function on failure, which compiles only in one that returns void.
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(OutputOverInput, IsRefusedWhateverTheNameAndTheInputIsKept) {
  Scratch dir;
  writeInput(dir);
  // The directory has to exist for "sub/../in.art" to resolve to the input on disk.
  std::filesystem::create_directory(dir.file("sub"));
  // The target is relative, so it is looked up from the link's own directory and means the in.art
  // beside it.
  std::filesystem::create_symlink("in.art", dir.file("sym.art"));
  std::filesystem::create_hard_link(dir.file("in.art"), dir.file("hard.art"));
  // A second hard link, named so that the pattern "h_%#.art" gives it with the number 3. The job
  // is refused although 3 would not be the first number used.
  std::filesystem::create_hard_link(dir.file("in.art"), dir.file("h_3.art"));
  std::filesystem::copy_file(dir.file("in.art"), dir.file("other.art"));
  // A copy and not a link: run_7.art is an input in its own right, and the link count of in.art
  // stays at 3.
  std::filesystem::copy_file(dir.file("in.art"), dir.file("run_7.art"));
  // The configuration names no file; the inputs and outputs of each case come from its command
  // line.
  std::string const copy = dir.write("copy.fcl", "process_name: C\n");
  // Here the input is not at stake: the outputs a and b spell one file in two ways, and each would
  // write over the other. a.art does not exist yet, so the clash has to be found from the paths.
  std::string const twoOutputs =
      dir.write("two.fcl",
                "process_name: C\n"
                "outputs: { a: { module_type: RootOutput fileName: \"a.art\" }\n"
                "           b: { module_type: RootOutput fileName: \"sub/../a.art\" } }\n");
  struct Case {
    char const* what;
    std::vector<std::string> args;
    std::vector<std::string> inMessage;
  };
  // Each string in the last column must appear in the error output. Names are expected as the user
  // spelt them, not resolved, and the index in source.fileNames counts from 0: in.art, given by
  // the second -s, is [1].
  std::vector<Case> const cases{
      {"the same name",
       {"-c", copy, "-s", "other.art", "-s", "in.art", "-o", "in.art"},
       {"output file 'in.art' (outputs.out.fileName)",
        "input file 'in.art' (source.fileNames[1])"}},
      {"./name", {"-c", copy, "-s", "in.art", "-o", "./in.art"}, {"'./in.art'", "'in.art'"}},
      {"another path to it",
       {"-c", copy, "-s", "in.art", "-o", "sub/../in.art"},
       {"'sub/../in.art'", "'in.art'"}},
      {"absolute path", {"-c", copy, "-s", "in.art", "-o", dir.file("in.art")}, {"'in.art'"}},
      {"symbolic link to the input",
       {"-c", copy, "-s", "in.art", "-o", "sym.art"},
       {"'sym.art'", "'in.art'"}},
      {"input named by a symbolic link",
       {"-c", copy, "-s", "sym.art", "-o", "in.art"},
       {"'in.art'", "'sym.art'"}},
      {"hard link", {"-c", copy, "-s", "in.art", "-o", "hard.art"}, {"'hard.art'", "'in.art'"}},
      {"histogram file",
       {"-c", copy, "-s", "in.art", "-T", "./in.art"},
       {"'./in.art' (services.TFileService.fileName)", "'in.art' (source.fileNames[0])"}},
      {"pattern that gives the input's name",
       {"-c", copy, "-s", "run_7.art", "-o", "run_%r.art"},
       {"pattern 'run_%r.art' (outputs.out.fileName) gives the name 'run_7.art'",
        "input file 'run_7.art'"}},
      {"pattern that gives a link to the input",
       {"-c", copy, "-s", "in.art", "-o", "h_%#.art"},
       {"gives the name 'h_3.art'", "'in.art'"}},
      {"two outputs, one file", {"-c", twoOutputs, "-s", "in.art"}, {"'a.art'", "'sub/../a.art'"}},
      {"configuration written out",
       {"-c", copy, "-s", "in.art", "--debug-config", "./in.art"},
       {"'./in.art' (--debug-config)", "input file 'in.art'"}},
  };
  // Taken once, before the first case. All cases share the directory, so the checks after each run
  // show which case did the damage.
  std::string const before = slurp(dir.file("in.art"));
  ASSERT_GT(before.size(), 0u);
  for (auto const& c : cases) {
    auto const r = runArt(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("art: Configuration: "), std::string::npos) << c.what << ": " << r.err;
    for (auto const& m : c.inMessage)
      EXPECT_NE(r.err.find(m), std::string::npos) << c.what << ": " << r.err;
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files' binary contents on
    // failure.
    EXPECT_TRUE(slurp(dir.file("in.art")) == before) << c.what << ": the input changed";
    // Writing a new file in place of the link would leave in.art's bytes unchanged, so the link
    // itself is checked too.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("sym.art"))) << c.what;
    // in.art, hard.art and h_3.art make 3 names for one file. Replacing any of them with a new
    // file would lower the count to 2.
    EXPECT_EQ(std::filesystem::hard_link_count(dir.file("in.art")), 3u) << c.what;
    // Neither of the two clashing outputs may have been created before the refusal.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.art"))) << c.what;
  }
}

TEST(OutputOverInput, OtherOutputsAreWritten) {
  Scratch dir;
  writeInput(dir);
  std::string const copy = dir.write("copy.fcl", "process_name: C\n");
  // Names close to the input's that must still be accepted: a pattern that cannot give "in.art",
  // because of the underscore and number, and a name that merely begins with it.
  for (std::string const out : {"out.art", "in_%#.art", "in.art.copy"}) {
    auto const r = runArt(dir, {"-c", copy, "-s", "in.art", "-o", out});
    EXPECT_EQ(r.status, 0) << out << ": " << r.err;
  }
  // The first file written from the pattern gets the number 1.
  EXPECT_TRUE(std::filesystem::exists(dir.file("in_1.art")));
}

}  // namespace
