// Code table files: writing, reading back sorted, tolerated layouts and refusals.
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

// Sorted by symbol, so it can be compared directly with what readTable returns. In binary the
// codes are 0, 10, 110 and 111, and none is a prefix of another.
SymTable const four{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};

TEST(SymTableFile, WritesRowsInOrderAndReadsThemSorted) {
  ScratchDir dir;
  std::string const f = dir.file("t.txt");
  writeTable(f.c_str(), SymTable{{3, 7, 3}, {1, 2, 2}, {0, 0, 1}, {2, 6, 3}});
  EXPECT_EQ(readFile(f), "3 7 3\n1 2 2\n0 0 1\n2 6 3\n");

  // The row already in t must be gone after the read, which tells replacing the contents apart
  // from appending to them.
  SymTable t{{9, 9, 9}};
  readTable(f.c_str(), t, 2);  // countmax below the row count still reads every row
  EXPECT_EQ(t, four);

  writeTable(f.c_str(), SymTable{});  // truncates
  EXPECT_EQ(readFile(f), "");
  readTable(f.c_str(), t, 4096);
  EXPECT_TRUE(t.empty());
}

TEST(SymTableFile, AcceptsAnyWhitespaceLayout) {
  ScratchDir dir;
  // Rows are made of three fields, not of lines: the second text spreads one row over three lines,
  // and the third puts all four rows on a single line.
  for (std::string const text :
       {"0 0 1\n1 2 2\n2 6 3\n3 7 3\n", "0  0\t1\n\n\n1 2 2\r\n  2 6 3\n3\n7\n3\n",
        "0 0 1 1 2 2 2 6 3 3 7 3", "\n\n0 0 1\n1 2 2\n2 6 3\n3 7 3"}) {
    std::string const f = dir.file("t.txt");
    writeFile(f, text);
    SymTable t;
    readTable(f.c_str(), t, 4);
    EXPECT_EQ(t, four) << "file text: " << text;
  }
}

TEST(SymTableFile, KeepsSixtyFourBitFields) {
  ScratchDir dir;
  std::string const f = dir.file("t.txt");
  // The code is 2 to the power 40 less 3, which a 32-bit field would cut short. Symbol 65535 comes
  // first here so that reading has to reorder the rows.
  SymTable const wide{{65535, (1ull << 40) - 3, 40}, {7, 0, 1}};
  writeTable(f.c_str(), wide);
  SymTable t;
  readTable(f.c_str(), t, 4096);
  EXPECT_EQ(t, (SymTable{{7, 0, 1}, {65535, (1ull << 40) - 3, 40}}));
}

TEST(SymTableFile, RefusesBadFilesLeavingTheTableAlone) {
  ScratchDir dir;
  struct Case {
    std::string text, category, where;
  };
  // The -1 row must be refused, although stream extraction into an unsigned type would accept it
  // and wrap. The 20-digit symbol is above 18446744073709551615, the largest 64-bit value.
  std::vector<Case> const cases{
      {"0 0 1\n1 2 x\n", "TableFormatError", ":2"},
      {"0 0 1\n-1 2 2\n", "TableFormatError", ":2"},
      {"0 0 1\n1 2 2\n2 6\n", "TableFormatError", ":3"},
      {"0 0 1\n99999999999999999999 1 1\n", "TableFormatError", ":2"},
  };
  for (auto const& c : cases) {
    std::string const f = dir.file("bad.txt");
    writeFile(f, c.text);
    // Each text has a good first row, so finding this row intact afterwards shows that rows read
    // before the error never reach the caller's table.
    SymTable t{{5, 5, 5}};
    try {
      readTable(f.c_str(), t, 4);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), c.category);
      EXPECT_NE(e.explain_self().find(f + c.where), std::string::npos) << e.what();
    }
    EXPECT_EQ(t, (SymTable{{5, 5, 5}}));
  }
}

TEST(SymTableFile, ReportsFilesThatCannotBeOpened) {
  ScratchDir dir;
  // The parent directories do not exist, so creating the file fails just as opening it does.
  std::string const missing = dir.file("no/such/dir/t.txt");
  SymTable t{{5, 5, 5}};
  // The unary plus turns each lambda into a plain function pointer. Without it the two lambdas
  // have different types and the braced list has no common element type.
  for (auto const &op : {+[](char const*f, SymTable&t) { readTable(f, t, 4); },
                         +[](char const*f, SymTable&t) { writeTable(f, t); }}) {
    try {
      op(missing.c_str(), t);
      ADD_FAILURE() << "no error for " << missing;
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "FileOpenError");
      EXPECT_EQ(e.explain_self(), "Unable to open file " + missing);
    }
  }
  EXPECT_EQ(t, (SymTable{{5, 5, 5}}));
}

}  // namespace
}  // namespace tarn
