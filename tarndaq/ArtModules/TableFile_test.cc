// Finding code-table files: through a search-path variable, a variable that
// is set to "." when missing, a search path given directly, and the bare name
// when the lookup fails.
#include "tarndaq/ArtModules/TableFile.hh"

#include "ArtJob_test.hh"
#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tarn {
namespace {

using arttest::ScratchDir;

class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("t.txt", "1 1 1\n0 0 1\n");
    std::string const sub = dir_.file("sub");
    std::filesystem::create_directory(sub);
    dir_.write("sub/t.txt", "0 0 1\n");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  ScratchDir dir_;
  std::filesystem::path old_cwd_;
};

TEST_F(TableFileTest, SearchPathFromVariableOrGivenDirectly) {
  setenv("TARN_TEST_TABLES_A", (dir_.file("sub") + ":" + dir_.path()).c_str(), 1);
  EXPECT_EQ(findTableFile("t.txt", "TARN_TEST_TABLES_A"), dir_.file("sub") + "/t.txt");
  // A value with "/" that names no variable is the search path itself.
  EXPECT_EQ(findTableFile("t.txt", dir_.file("sub")), dir_.file("sub") + "/t.txt");
  EXPECT_EQ(findTableFile("t.txt", "./sub"), "./sub/t.txt");
  // Not on the path: the name as given, for the reader to fail on or open.
  EXPECT_EQ(findTableFile("none.txt", "TARN_TEST_TABLES_A"), "none.txt");
  EXPECT_EQ(findTableFile("none.txt", "/nonexistent"), "none.txt");
}

TEST_F(TableFileTest, MissingVariableIsSetToTheWorkingDirectoryAndKept) {
  unsetenv("TARN_TEST_TABLES_B");
  EXPECT_EQ(findTableFile("t.txt", "TARN_TEST_TABLES_B"), "./t.txt");
  ASSERT_NE(std::getenv("TARN_TEST_TABLES_B"), nullptr);
  EXPECT_EQ(std::string(std::getenv("TARN_TEST_TABLES_B")), ".");
  // An existing variable is never overwritten.
  setenv("TARN_TEST_TABLES_B", dir_.file("sub").c_str(), 1);
  EXPECT_EQ(findTableFile("t.txt", "TARN_TEST_TABLES_B"), dir_.file("sub") + "/t.txt");
  EXPECT_EQ(std::string(std::getenv("TARN_TEST_TABLES_B")), dir_.file("sub"));
}

TEST_F(TableFileTest, ReadsSortedTablesAndReportsUnopenableFiles) {
  SymTable const t = callReadTable("t.txt", "TARN_TEST_TABLES_C", 1);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], SymCode(0, 0, 1));
  EXPECT_EQ(t[1], SymCode(1, 1, 1));
  EXPECT_EQ(readAndSortTable("t.txt", "TARN_TEST_TABLES_C"), t);
  // A missing name, and a directory (never taken for a table on the path).
  for (std::string const name : {"none.txt", "sub"}) {
    try {
      callReadTable(name, "TARN_TEST_TABLES_C", 12);
      ADD_FAILURE() << "no error for " << name;
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "FileOpenError");
      EXPECT_NE(std::string(e.what()).find("Unable to open file " + name), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace tarn
