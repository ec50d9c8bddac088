// File name patterns: the names they give, the patterns they refuse, and
// which existing names they could give (what the check of outputs against
// inputs relies on).
#include "art/Utilities/FileNamePattern.h"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

namespace {

using art::FileNamePattern;

TEST(FileNamePattern, FillsInFields) {
  struct Case {
    char const* pattern;
    FileNamePattern::Values values;
    char const* name;
  };
  std::vector<Case> const cases{
      {"out.art", {7, 1, 2}, "out.art"},
      {"f_%#.art", {3, 1, 2}, "f_3.art"},
      {"run%06r_%03s_%3#.art", {2, 12, 7}, "run000012_007_002.art"},
      {"r%2r.art", {1, 12345, 0}, "r12345.art"},  // wider than the width
      {"%%r%r%%", {1, 5, 0}, "%r5%"},
      {"a%%b/c_%#", {1, 0, 0}, "a%b/c_1"},
      {"%r%s", {1, 4294967294u, 0}, "42949672940"},
      {"x%020#", {18446744073709551615ull, 0, 0}, "x18446744073709551615"},
  };
  for (auto const& c : cases) {
    FileNamePattern const p(c.pattern, "outputs.out.fileName");
    EXPECT_EQ(p.name(c.values), c.name) << c.pattern;
  }
  // The directory keeps its trailing slash. A pattern counts as fixed when no field is left in it;
  // an escaped %% is plain text.
  FileNamePattern const p("data/run%r_%#.art", "k");
  EXPECT_EQ(p.directory(), "data/");
  EXPECT_TRUE(p.uses('r') && p.uses('#') && !p.uses('s'));
  EXPECT_FALSE(p.fixed());
  EXPECT_TRUE(FileNamePattern("a%%b", "k").fixed());
}

TEST(FileNamePattern, RefusesWhatIsNotAPattern) {
  struct Case {
    char const* pattern;
    char const* why;
  };
  // The last width does not fit in 64 bits, yet it must be refused by the same limit as 21.
  std::vector<Case> const cases{
      {"", "empty"},
      {"data/", "names a directory"},
      {"x_%q.art", "'%q' is not a field"},
      {"x_%", "at the end"},
      {"x_%05", "at the end"},
      {"x_%5%.art", "'%5%' is not a field"},
      {"run%r/x.art", "directory part"},
      {"x_%21#", "more than 20"},
      {"x_%999999999999999999999r", "more than 20"},
  };
  for (auto const& c : cases) {
    try {
      FileNamePattern p(c.pattern, "outputs.out.fileName");
      // Unlike FAIL, this does not leave the test, so the remaining patterns are still tried.
      ADD_FAILURE() << c.pattern << ": accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "Configuration");
      std::string const what = e.explain_self();
      EXPECT_NE(what.find("outputs.out.fileName"), std::string::npos) << what;
      EXPECT_NE(what.find(std::string("'") + c.pattern + "'"), std::string::npos) << what;
      EXPECT_NE(what.find(c.why), std::string::npos) << what;
    }
  }
}

TEST(FileNamePattern, KnowsWhichNamesItCouldGive) {
  struct Case {
    char const* pattern;
    char const* name;
    bool could;
  };
  // A name matches only if some field values would produce exactly that text. f_0123.art fails for
  // %3# because 123 already fills the width and gets no zero. r123.art can be run 1 with subrun
  // 23, or 12 with 3, while r1.art leaves no digit for the second field.
  std::vector<Case> const cases{
      {"f_%#.art", "f_1.art", true},
      {"f_%#.art", "f_12.art", true},
      {"f_%#.art", "f_0.art", false},   // files count from 1
      {"f_%#.art", "f_01.art", false},  // no padding without a width
      {"f_%#.art", "f_.art", false},
      {"f_%#.art", "f_1.artx", false},
      {"f_%3#.art", "f_001.art", true},
      {"f_%3#.art", "f_1234.art", true},
      {"f_%3#.art", "f_01.art", false},
      {"f_%3#.art", "f_0123.art", false},
      {"r%r_%s.art", "r0_0.art", true},
      {"r%r%s.art", "r123.art", true},  // digits shared out between fields
      {"r%r%s.art", "r1.art", false},
      {"x.art", "x.art", true},
      {"x.art", "y.art", false},
      {"%%%r", "%5", true},
  };
  for (auto const& c : cases)
    EXPECT_EQ(FileNamePattern(c.pattern, "k").couldName(c.name), c.could)
        << c.pattern << " " << c.name;
}

}  // namespace
