// Code table files: writing, reading back sorted, tolerated layouts and refusals.
#include "tarndaq/Compression/SymTable.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarn {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

// The prefix code 0, 10, 110, 111, each stored as a right-aligned number with its length. The rows
// are in symbol order, so they compare directly with what readTable returns.
SymTable const four{{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}};

TEST(SymTableFile, WritesRowsInOrderAndReadsThemSorted) {
  ScratchDir dir;
  std::string const f = dir.file("t.txt");
  writeTable(f.c_str(), SymTable{{3, 7, 3}, {1, 2, 2}, {0, 0, 1}, {2, 6, 3}});
  EXPECT_EQ(readFile(f), "3 7 3\n1 2 2\n0 0 1\n2 6 3\n");

  SymTable t{{9, 9, 9}};
  readTable(f.c_str(), t, 2);  // countmax below the row count still reads every row
  EXPECT_EQ(t, four);

  // An empty table makes a valid file: reading it clears t instead of failing.
  writeTable(f.c_str(), SymTable{});  // truncates
  EXPECT_EQ(readFile(f), "");
  readTable(f.c_str(), t, 4096);
  EXPECT_TRUE(t.empty());
}

TEST(SymTableFile, AcceptsAnyWhitespaceLayout) {
  ScratchDir dir;
  // The reader groups numbers in threes and uses line ends only for error positions, so a row
  // spread over three lines and all rows on one line give the same table.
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
  // 2^40 - 3 needs 40 bits, so a 32-bit step in writing or reading would lose the high part.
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
  std::vector<Case> const cases{
      {"0 0 1\n1 2 x\n", "TableFormatError", ":2"},
      {"0 0 1\n-1 2 2\n", "TableFormatError", ":2"},
      {"0 0 1\n1 2 2\n2 6\n", "TableFormatError", ":3"},
      {"0 0 1\n99999999999999999999 1 1\n", "TableFormatError", ":2"},
  };
  for (auto const& c : cases) {
    std::string const f = dir.file("bad.txt");
    writeFile(f, c.text);
    // This row must survive, as readTable collects rows apart and swaps them in only after
    // everything has parsed.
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
  std::string const missing = dir.file("no/such/dir/t.txt");
  SymTable t{{5, 5, 5}};
  // The unary plus turns each lambda into a plain function pointer; otherwise the two would have
  // different types and could not share one initializer list.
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

// Only a regular file is a table file: a directory, a device or a FIFO is
// refused before anything is read (a FIFO without a writer would block, a
// device or a FIFO with an endless writer would be read until memory runs
// out), and so is a file longer than any table.
TEST(SymTableFile, RefusesWhatIsNoTableFile) {
  ScratchDir dir;
  // Nothing opens this for writing, so a blocking open for reading would hang the test.
  std::string const fifo = dir.file("fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string const big = dir.file("big.txt");
  {
    // A row has 7 bytes, so the block ends up at 1048579 bytes and sixteen of them make 16777264,
    // 48 past the bound. Every row is valid, so only the length can cause the refusal.
    std::string const row = "0 0 1\n";
    std::string block;
    while (block.size() < (1u << 20)) block += row;
    // The enclosing scope closes the stream, so buffered data is written out before readTable
    // looks at the file.
    std::ofstream out(big, std::ios::binary);
    for (std::size_t n = 0; n <= table_file_max_bytes; n += block.size()) out << block;
  }
  struct Case {
    std::string file, category, message;
  } const cases[] = {
      {dir.path(), "FileOpenError", "Unable to open file " + dir.path() + ": not a regular file"},
      {"/dev/zero", "FileOpenError", "Unable to open file /dev/zero: not a regular file"},
      {fifo, "FileOpenError", "Unable to open file " + fifo + ": not a regular file"},
      {big, "TableFormatError", big + ": longer than " + std::to_string(table_file_max_bytes)},
  };
  for (auto const& c : cases) {
    SymTable t{{5, 5, 5}};
    try {
      readTable(c.file.c_str(), t, 4);
      ADD_FAILURE() << "accepted: " << c.file;
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), c.category) << c.file;
      EXPECT_EQ(e.explain_self().rfind(c.message, 0), 0u) << e.explain_self();
    }
    EXPECT_EQ(t, (SymTable{{5, 5, 5}})) << c.file;
  }
}

// The largest table in use, 65536 rows of the widest numbers, is well within
// the bound.
TEST(SymTableFile, ReadsTheWidestFullSizeTable) {
  ScratchDir dir;
  std::string text;
  // The longest row is 30 bytes, so the text stays below 65536 * 30 = 1966080 bytes. The code is
  // the largest 64-bit value, which the overflow check in parseUnsigned must let through.
  for (unsigned s = 0; s < 65536; ++s) text += std::to_string(s) + " 18446744073709551615 64\n";
  ASSERT_LT(text.size() * 8, table_file_max_bytes);
  writeFile(dir.file("wide.txt"), text);
  SymTable t;
  readTable(dir.file("wide.txt").c_str(), t, 65536);
  ASSERT_EQ(t.size(), 65536u);
  EXPECT_EQ(t.back().sym_, 65535u);
}

}  // namespace
}  // namespace tarn
