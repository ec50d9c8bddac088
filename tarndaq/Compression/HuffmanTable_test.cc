// Huffman construction: the merge order and tie rule, the two file forms,
// input from samples and training streams, and refused inputs.
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <random>
#include <regex>
#include <sstream>

namespace tarn {
namespace {

using testing::ScratchDir;

// Starts from an empty table because extractTable appends, so the result holds the rows of h
// alone.
SymTable extract(HuffmanTable const& h) {
  SymTable t;
  h.extractTable(t);
  return t;
}

// One construction case. counts must be sorted most frequent first, as the constructor demands;
// rows holds symbol, code and bit count in tree-walk order, which need not be symbol order.
struct TieCase {
  char const* name;
  SymsVec counts;
  SymTable rows;
};

// In "branch behind equal leaf", symbols 1 and 2 merge into a branch of count 2, which goes behind
// leaf 0 of the same count; leaf 0 is then the higher root and takes the 0 bit, leaving 10 and 11
// for the others. In "branch to the front" the same merge gives 2 against a leaf of 1, so the
// branch goes in front and takes the 0 bit: codes 00 and 01, with the single bit 1 for symbol 0.
std::vector<TieCase> const tieCases{
    {"skewed", {{0, 5}, {1, 2}, {2, 1}, {3, 1}}, {{0, 0, 1}, {1, 2, 2}, {2, 6, 3}, {3, 7, 3}}},
    {"branch behind equal leaf", {{0, 2}, {1, 1}, {2, 1}}, {{0, 0, 1}, {1, 2, 2}, {2, 3, 2}}},
    {"branch to the front", {{0, 1}, {1, 1}, {2, 1}}, {{1, 0, 2}, {2, 1, 2}, {0, 1, 1}}},
    {"equal pairs",
     {{7, 3}, {4, 3}, {9, 2}, {1, 1}, {2, 1}},
     {{7, 0, 2}, {4, 1, 2}, {9, 2, 2}, {1, 6, 3}, {2, 7, 3}}},
};

TEST(HuffmanTable, MergeOrderAndTieRule) {
  for (auto const& c : tieCases) {
    HuffmanTable const h(c.counts);
    EXPECT_EQ(extract(h), c.rows) << c.name;
    SymTable appended{{99, 1, 1}};  // extractTable appends
    h.extractTable(appended);
    EXPECT_EQ(appended.size(), c.rows.size() + 1) << c.name;
  }
}

TEST(HuffmanTable, WritesTableAndWireForm) {
  ScratchDir dir;
  HuffmanTable const h(tieCases[0].counts);
  h.writeTable(dir.file("t.txt"));
  h.writeTableReversed(dir.file("t_rev.txt"));
  EXPECT_EQ(testing::readFile(dir.file("t.txt")), "0 0 1\n1 2 2\n2 6 3\n3 7 3\n");
  // Wire form reverses each code over its own length: 2 in two bits is 10 and becomes 01, or 1; 6
  // in three bits is 110 and becomes 011, or 3. The codes 0 and 7 read the same both ways.
  EXPECT_EQ(testing::readFile(dir.file("t_rev.txt")), "0 0 1\n1 1 2\n2 3 3\n3 7 3\n");

  // Neither path can be opened for writing: the first lies in a directory that does not exist, the
  // second is a directory itself.
  for (std::string const& bad : {dir.file("none/t.txt"), dir.path()}) {
    for (auto const write : {&HuffmanTable::writeTable, &HuffmanTable::writeTableReversed}) {
      try {
        (h.*write)(bad);
        ADD_FAILURE() << "wrote " << bad;
      } catch (cet::exception const& e) {
        EXPECT_EQ(e.category(), "FileOpenError");
        EXPECT_EQ(e.explain_self(), "Unable to open file " + bad);
      }
    }
  }
}

TEST(HuffmanTable, CountsSamplesAndTrainingStreams) {
  // 0, 0, 0, 1 with countmax 3: counts 3, 1 and 1 (symbol 2 raised from 0)
  EXPECT_EQ(extract(HuffmanTable(ADCCountVec{0, 0, 0, 1, 3, 4000}, 3)),
            (SymTable{{0, 0, 1}, {1, 2, 2}, {2, 3, 2}}));

  // five bytes: the samples 1, 1 and an odd byte that is dropped
  std::string const bytes = testing::sampleBytes({1, 1}) + "\x01";
  struct Case {
    std::size_t max_samples;
    SymTable rows;
  };
  // The stream holds two whole samples, so a limit of 3 gives the same rows as no limit: symbol 1
  // counts 2, and symbols 0 and 2 are raised to 1.
  for (auto const& c :
       std::vector<Case>{{0, {{1, 0, 1}, {0, 2, 2}, {2, 3, 2}}},  // 1 counted twice
                         {1, {{1, 0, 2}, {2, 1, 2}, {0, 1, 1}}},  // 1 counted once: all equal
                         {3, {{1, 0, 1}, {0, 2, 2}, {2, 3, 2}}}}) {
    std::istringstream is(bytes);
    EXPECT_EQ(extract(HuffmanTable(is, 3, c.max_samples)), c.rows) << "max " << c.max_samples;
  }

  // a long stream is read whole, across internal read blocks
  std::vector<unsigned> many(100000, 1);
  many.back() = 0;
  std::istringstream is(testing::sampleBytes(many));
  SymTable const t = extract(HuffmanTable(is, 2, 0));
  EXPECT_EQ(t, (SymTable{{1, 0, 1}, {0, 1, 1}}));
}

TEST(HuffmanTable, EqualCountsGiveEqualLengths) {
  // Both sizes are powers of two. A merged pair counts 14 and goes in front of the remaining
  // leaves of 7, so all leaves are paired before a pair is merged again. Each such level halves
  // the number of roots, which gives 12 levels for 4096 symbols and 16 for 65536.
  for (std::size_t n : {4096u, 65536u}) {
    SymsVec sv;
    for (std::size_t s = 0; s < n; ++s) sv.emplace_back(static_cast<unsigned>(s), 7);
    SymTable const t = extract(HuffmanTable(sv));
    ASSERT_EQ(t.size(), n);
    std::size_t const bits = n == 4096 ? 12 : 16;
    EXPECT_TRUE(
        std::all_of(t.begin(), t.end(), [&](SymCode const& r) { return r.bit_count_ == bits; }));
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(t[i].code_, i);  // walk order: increasing codes
  }
}

// The construction written out plainly: a sorted list searched from the back.
SymTable referenceCode(SymsVec const& sv) {
  struct N {
    uint64_t count, sym;
    // A negative left marks a leaf; a merged node gets both children.
    int left = -1, right = -1;
  };
  std::vector<N> nodes;
  std::list<int> heads;
  for (auto const& p : sv) {
    nodes.push_back({p.count, p.sym});
    heads.push_back(static_cast<int>(nodes.size()) - 1);
  }
  while (heads.size() > 1) {
    // The back of the list holds the smallest count and is taken first. It becomes the right child
    // and gets the 1 bit; the next one becomes the left child with the 0 bit.
    int const low = heads.back();
    heads.pop_back();
    int const high = heads.back();
    heads.pop_back();
    nodes.push_back({nodes[low].count + nodes[high].count, 0, high, low});
    uint64_t const c = nodes.back().count;
    // The comparison is strict, so the search stops behind a root of equal count. The new subtree
    // thus lies nearest the back among its equals and is merged before them.
    auto it = heads.end();
    while (it != heads.begin() && nodes[*std::prev(it)].count < c) --it;
    heads.insert(it, static_cast<int>(nodes.size()) - 1);
  }
  SymTable out;
  // bits is the depth and reg the code so far: going right and then left from the root gives 1,
  // then 2, that is 10 in two bits. A std::function is used so that the lambda can call itself by
  // name.
  std::function<void(int, uint64_t, uint64_t)> walk = [&](int n, uint64_t bits, uint64_t reg) {
    if (nodes[n].left < 0) return void(out.emplace_back(nodes[n].sym, reg, bits));
    walk(nodes[n].left, bits + 1, reg * 2);
    walk(nodes[n].right, bits + 1, reg * 2 + 1);
  };
  walk(heads.front(), 0, 0);
  return out;
}

TEST(HuffmanTable, MatchesPlainListConstructionOnManyTies) {
  std::mt19937 gen(42);
  for (int round = 0; round < 200; ++round) {
    std::size_t const n = 2 + gen() % 300;
    // Odd rounds draw counts from at most 1 to 4, which forces many ties among up to 301 symbols;
    // even rounds spread them over as much as 1 to 1000.
    unsigned const spread = 1 + gen() % (round % 2 ? 4 : 1000);
    SymsVec sv;
    for (std::size_t s = 0; s < n; ++s)
      sv.emplace_back(static_cast<unsigned>(s), 1 + gen() % spread);
    std::stable_sort(sv.begin(), sv.end());
    ASSERT_EQ(extract(HuffmanTable(sv)), referenceCode(sv)) << "round " << round;
  }
}

TEST(HuffmanTable, RefusesUnusableCounts) {
  // Fibonacci counts give the deepest tree, since each merge takes in just one further leaf: 65
  // symbols reach a depth of 64. Their total stays far below 64 bits, so it is the code length
  // that is refused and not the sum.
  SymsVec fib{{0, 1}, {1, 1}};
  while (fib.size() < 65)
    fib.emplace_back(static_cast<unsigned>(fib.size()),
                     fib[fib.size() - 1].count + fib[fib.size() - 2].count);
  std::reverse(fib.begin(), fib.end());  // the longest code needs 64 bits

  struct Case {
    char const* name;
    SymsVec counts;
    char const* text;
  };
  for (auto const& c : std::vector<Case>{{"empty", {}, "at least two symbols"},
                                         {"one symbol", {{4, 10}}, "at least two symbols"},
                                         {"zero count", {{0, 3}, {1, 0}}, "\"cnt != 0\""},
                                         {"unsorted", {{0, 1}, {1, 3}}, "not sorted"},
                                         {"count overflow", {{0, ~0ull}, {1, 1}}, "64-bit"},
                                         {"code too long", fib, "longer than 63 bits"}}) {
    try {
      HuffmanTable const h(c.counts);
      ADD_FAILURE() << c.name << " accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "HuffmanTable") << c.name;
      EXPECT_NE(e.explain_self().find(c.text), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // A countmax of 1 leaves a single symbol, so the sample constructor is refused just like the
  // one-symbol row above.
  EXPECT_THROW(HuffmanTable(ADCCountVec{0, 0}, 1), cet::exception);
  // The largest count is first after the reversal; without it 64 symbols remain and the longest
  // code has 63 bits, the limit itself.
  fib.erase(fib.begin());  // 63-bit codes still fit
  SymTable const t = extract(HuffmanTable(fib));
  auto const longest = std::max_element(t.begin(), t.end(), [](SymCode const& a, SymCode const& b) {
    return a.bit_count_ < b.bit_count_;
  });
  EXPECT_EQ(longest->bit_count_, 63u);
}

TEST(HuffmanTable, PrintsTheTreeRootFirst) {
  std::ostringstream os;
  HuffmanTable(tieCases[1].counts).print(os);
  std::string const p = "0x[0-9a-f]+";
  // Node addresses vary from run to run, so the pattern captures the two child addresses of each
  // branch line and demands them again, through \2 to \5, on the lines of those children. This
  // checks the links as well as the order: root, its left leaf, then the right branch and its
  // leaves.
  std::regex const expected("B \\((" + p + ")\\) \\[4\\] (" + p + ") (" + p + ")\\]\n" +
                            "L \\(\\2\\) \\[2\\] 0\n" + "B \\(\\3\\) \\[2\\] (" + p + ") (" + p +
                            ")\\]\n" + "L \\(\\4\\) \\[1\\] 1\n" + "L \\(\\5\\) \\[1\\] 2\n");
  EXPECT_TRUE(std::regex_match(os.str(), expected)) << os.str();
}

}  // namespace
}  // namespace tarn
