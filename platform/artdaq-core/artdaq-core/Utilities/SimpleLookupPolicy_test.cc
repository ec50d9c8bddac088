/*
 * Checks the file lookup against two real temporary directories, with the path given directly and
 * through an environment variable. The fixture makes both directories afresh for each test and
 * removes them afterwards.
 */
#include "artdaq-core/Utilities/SimpleLookupPolicy.h"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class LookupTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes running at the same time out of each other's
    // directories.
    a_ = fs::temp_directory_path() / ("lookup_a_" + std::to_string(::getpid()));
    b_ = fs::temp_directory_path() / ("lookup_b_" + std::to_string(::getpid()));
    fs::create_directories(a_);
    fs::create_directories(b_);
    // t.txt exists only in the second directory, so finding it means searching past the first;
    // u.txt is in both, so its result shows which directory wins.
    std::ofstream(b_ / "t.txt") << "x";
    std::ofstream(a_ / "u.txt") << "x";
    std::ofstream(b_ / "u.txt") << "x";
  }
  void TearDown() override {
    fs::remove_all(a_);
    fs::remove_all(b_);
  }
  fs::path a_, b_;
};

TEST_F(LookupTest, PathStringSearchesInOrder) {
  artdaq::SimpleLookupPolicy p(a_.string() + ":" + b_.string(),
                               artdaq::SimpleLookupPolicy::PATH_STRING);
  EXPECT_EQ(p("t.txt"), (b_ / "t.txt").string());
  EXPECT_EQ(p("u.txt"), (a_ / "u.txt").string());
}

TEST_F(LookupTest, EnvironmentVariableNamesThePath) {
  ::setenv("LOOKUP_TEST_PATH", b_.c_str(), 1);
  artdaq::SimpleLookupPolicy p("LOOKUP_TEST_PATH");
  EXPECT_EQ(p("t.txt"), (b_ / "t.txt").string());
  ::unsetenv("LOOKUP_TEST_PATH");
  // The variable is now unset, which must give an empty search path and a failed lookup, not an
  // error in the constructor.
  artdaq::SimpleLookupPolicy empty("LOOKUP_TEST_PATH");
  EXPECT_THROW(empty("t.txt"), cet::exception);
}

TEST_F(LookupTest, MissingFileNamesFileAndPath) {
  artdaq::SimpleLookupPolicy p(a_.string(), artdaq::SimpleLookupPolicy::PATH_STRING);
  try {
    p("nothere.txt");
    FAIL();
  } catch (cet::exception const& e) {
    EXPECT_EQ(e.category(), "FileNotFound");
    EXPECT_NE(e.explain_self().find("nothere.txt"), std::string::npos);
    EXPECT_NE(e.explain_self().find(a_.string()), std::string::npos);
  }
}

}  // namespace
