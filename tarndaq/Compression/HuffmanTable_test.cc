// Huffman construction: the merge order and tie rule, the two file forms,
// input from samples and training streams, and refused inputs; codes limited
// in length; tables of recording-like samples, bit for bit as they have
// always been built, and close to the entropy with weighted counts.
#include "tarndaq/Compression/HuffmanTable.hh"
#include "tarndaq/Compression/LengthLimit.hh"
#include "tarndaq/Compression/RecordingFixture_test.hh"
#include "tarndaq/Compression/TestScratch.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <map>
#include <memory>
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

// ---- length limit ----------------------------------------------------------

// Checks that t is a complete prefix code over the symbols of sv, each once,
// none longer than max_bits.
void expectCompletePrefixCode(SymTable t, SymsVec const& sv, unsigned max_bits,
                              std::string const& what) {
  ASSERT_EQ(t.size(), sv.size()) << what;
  uint64_t kraft = 0;  // scaled by 2^63
  for (SymCode const& r : t) {
    ASSERT_GE(r.bit_count_, 1u) << what;
    ASSERT_LE(r.bit_count_, max_bits) << what << ": symbol " << r.sym_;
    ASSERT_LT(r.code_ >> 1 >> (r.bit_count_ - 1), 1u) << what << ": code wider than its length";
    kraft += uint64_t{1} << (63 - r.bit_count_);
  }
  EXPECT_EQ(kraft, uint64_t{1} << 63) << what;
  // In order of the codes read as bit strings, no code is a prefix of the next.
  auto const aligned = [](SymCode const& r) { return r.code_ << (64 - r.bit_count_); };
  std::sort(t.begin(), t.end(), [&](SymCode const& a, SymCode const& b) {
    return aligned(a) != aligned(b) ? aligned(a) < aligned(b) : a.bit_count_ < b.bit_count_;
  });
  for (std::size_t i = 1; i < t.size(); ++i) {
    SymCode const& a = t[i - 1];
    SymCode const& b = t[i];
    ASSERT_FALSE(b.bit_count_ >= a.bit_count_ &&
                 (b.code_ >> (b.bit_count_ - a.bit_count_)) == a.code_)
        << what << ": the code of " << a.sym_ << " starts that of " << b.sym_;
  }
  std::map<uint64_t, int> seen;
  for (SymCode const& r : t) ++seen[r.sym_];
  for (SymProb const& p : sv) EXPECT_EQ(seen[p.sym], 1) << what << ": symbol " << p.sym;
}

SymsVec sorted(SymsVec sv) {
  std::stable_sort(sv.begin(), sv.end());
  return sv;
}

// Counts of an alphabet of n symbols, most around `centre` and falling off
// like a Gaussian of the given width, every count at least 1.
SymsVec peaked(std::size_t n, double centre, double width, double height) {
  SymsVec sv;
  for (std::size_t s = 0; s < n; ++s) {
    double const z = (static_cast<double>(s) - centre) / width;
    sv.emplace_back(static_cast<unsigned>(s),
                    1 + static_cast<uint64_t>(height * std::exp(-z * z / 2)));
  }
  return sorted(sv);
}

SymsVec fibonacci(std::size_t n) {
  SymsVec sv{{0, 1}, {1, 1}};
  while (sv.size() < n)
    sv.emplace_back(static_cast<unsigned>(sv.size()),
                    sv[sv.size() - 1].count + sv[sv.size() - 2].count);
  return sorted(sv);
}

struct LimitCase {
  char const* name;
  SymsVec counts;
  unsigned max_bits;
  bool binds;  // whether the plain code is longer than max_bits
};

std::vector<LimitCase> limitCases() {
  return {
      {"12-bit values, wide peak", peaked(4096, 3600, 3, 1e7), 28, false},
      {"12-bit values, weighted peak", peaked(4096, 3600, 2, 1e12), 28, true},
      {"14-bit values, weighted peak", peaked(16384, 8000, 2, 1e12), 28, true},
      {"16-bit differences, weighted peak", peaked(65536, 0, 2, 1e13), 28, true},
      {"16-bit differences, tight limit", peaked(65536, 0, 2, 1e7), 17, true},
      {"Fibonacci, 64 bits deep", fibonacci(65), 63, true},
      {"Fibonacci, limit 28", fibonacci(80), 28, true},
      {"Fibonacci, limit 7", fibonacci(80), 7, true},
      {"Fibonacci within the limit", fibonacci(20), 28, false},
  };
}

TEST(HuffmanTable, LimitedCodesAreCompletePrefixCodesOfLeastSize) {
  for (LimitCase const& c : limitCases()) {
    HuffmanTable const h(c.counts, c.max_bits);
    SymTable const t = extract(h);
    expectCompletePrefixCode(t, c.counts, c.max_bits, c.name);
    EXPECT_LE(h.longestCode(), c.max_bits) << c.name;
    std::vector<uint64_t> w;
    for (auto const& p : c.counts) w.push_back(p.count);
    std::vector<unsigned> const len = limitedCodeLengths(w, c.max_bits);
    uint64_t best = 0;
    for (std::size_t i = 0; i < w.size(); ++i) best += w[i] * len[i];
    EXPECT_EQ(h.codedBits(c.counts), best) << c.name;
    // The plain code is longer exactly when the limit binds, and otherwise
    // comes out unchanged; one deeper than 63 bits is refused.
    std::unique_ptr<HuffmanTable> plain;
    try {
      plain = std::make_unique<HuffmanTable>(c.counts);
    } catch (cet::exception const& e) {
      EXPECT_TRUE(c.binds) << c.name << ": " << e.what();
      continue;
    }
    EXPECT_EQ(plain->longestCode() > c.max_bits, c.binds) << c.name;
    if (c.binds) {
      EXPECT_GT(h.codedBits(c.counts), plain->codedBits(c.counts)) << c.name;
    } else {
      EXPECT_EQ(t, extract(*plain)) << c.name;
    }
  }
}

TEST(HuffmanTable, LimitedCodesAreCanonical) {
  // Fibonacci counts 1, 1, 2, 3, 5, 8 within 3 bits: package-merge gives the
  // lengths 2, 2, 3, 3, 3, 3 (most frequent first); shorter codes come first
  // and equal lengths keep the input order (the later of two equal counts,
  // symbol 1, is last).
  SymsVec const counts = fibonacci(6);
  EXPECT_EQ(extract(HuffmanTable(counts, 3)),
            (SymTable{{5, 0, 2}, {4, 1, 2}, {3, 4, 3}, {2, 5, 3}, {0, 6, 3}, {1, 7, 3}}));
  EXPECT_EQ(extract(HuffmanTable(counts, 5)), extract(HuffmanTable(counts)));  // 5 bits deep
  for (unsigned bad : {0u, 64u}) EXPECT_THROW(HuffmanTable(counts, bad), cet::exception);
  EXPECT_THROW(HuffmanTable(counts, 2), cet::exception);  // six symbols need 3 bits
}

TEST(HuffmanTable, CodedBitsSumsCountTimesLength) {
  HuffmanTable const h(tieCases[0].counts);  // lengths 1, 2, 3, 3
  EXPECT_EQ(h.codedBits(SymsVec{{0, 10}, {1, 1}, {3, 2}, {2, 0}}), 10u + 2 + 6);
  EXPECT_EQ(h.codedBits(SymsVec{{7, 0}}), 0u);  // not counted: no code needed
  try {
    h.codedBits(SymsVec{{7, 1}});
    ADD_FAILURE() << "symbol without a code accepted";
  } catch (cet::exception const& e) {
    EXPECT_NE(e.explain_self().find("symbol 7"), std::string::npos) << e.what();
  }
  EXPECT_THROW(h.codedBits(SymsVec{{0, ~0ull / 2}, {1, ~0ull / 2}}), cet::exception);
}

// ---- recording-like training sets ------------------------------------------

// FNV-1a over the rows in table-file form: a digest of a whole table.
uint64_t digest(SymTable const& t) {
  uint64_t h = 1469598103934665603ull;
  for (SymCode const& r : t)
    for (unsigned char c : std::to_string(r.sym_) + " " + std::to_string(r.code_) + " " +
                               std::to_string(r.bit_count_) + "\n") {
      h ^= c;
      h *= 1099511628211ull;
    }
  return h;
}

// The recording counted as the statistics collector counts it, in fragments
// of 1000 samples.
void collect(ADCCountVec const& s, std::size_t begin, std::size_t end, ProbCalculator& reg,
             ProbCalculator& diff) {
  for (std::size_t i = begin; i < end; i += 1000) {
    std::size_t const e = std::min(end, i + 1000);
    reg.apply(s.data() + i, s.data() + e);
    diff.apply(s.data() + i, s.data() + e);
  }
}

TEST(HuffmanTable, DefaultTablesOfARecordingAreBuiltAsBefore) {
  // Digests of the tables this recording has always given (training tool:
  // values; collector: values and differences).
  ADCCountVec const rec = testing::makeRecording(testing::RecordingShape{});
  SymsVec values;
  calculateProbs(rec, values, 4096, unweighted_share);
  EXPECT_EQ(digest(extract(HuffmanTable(rec, 4096))), 0x680084cf05bd9051ull);
  EXPECT_EQ(digest(extract(HuffmanTable(values, max_code_bits))), 0x680084cf05bd9051ull);

  ProbCalculator reg(12, false), diff(12, true);
  collect(rec, 0, rec.size(), reg, diff);
  for (bool weighted_path : {false, true}) {
    SymsVec r, d;
    if (weighted_path) {
      reg.getWeighted(r, unweighted_share);
      diff.getWeighted(d, unweighted_share);
    } else {
      reg.get(r);
      diff.get(d);
    }
    EXPECT_EQ(digest(extract(HuffmanTable(r, max_code_bits))), 0x1cea6b16ab6efdd7ull);
    EXPECT_EQ(digest(extract(HuffmanTable(d, max_code_bits))), 0x8dc2d5f01d13fcf4ull);
    EXPECT_EQ(digest(extract(HuffmanTable(d))), 0x8dc2d5f01d13fcf4ull);
  }
}

// The zero-order entropy in bits of the counted symbols.
double entropyBits(SymsVec const& counts) {
  double total = 0;
  for (auto const& p : counts) total += static_cast<double>(p.count);
  double bits = 0;
  for (auto const& p : counts)
    if (p.count != 0) bits -= static_cast<double>(p.count) * std::log2(p.count / total);
  return bits;
}

// The coded size of `coded` with the best Huffman code there is for it: the
// one built from its own counts alone. What remains between it and the
// entropy is the whole-bit redundancy of any Huffman code; what lies above
// it is the price of the table's statistics.
double bestHuffmanBits(SymsVec const& coded) {
  SymsVec own;
  for (SymProb const& p : coded)
    if (p.count != 0) own.push_back(p);
  std::stable_sort(own.begin(), own.end());
  return static_cast<double>(HuffmanTable(own).codedBits(coded));
}

TEST(HuffmanTable, WeightedCountsCodeARecordingCloseToItsEntropy) {
  // Tables from the first half of each recording code its second half. The
  // start counts cost 2-35 %; weighted so that the unseen symbols carry 0.1 %
  // of the weight, the tables come within 1 % of the best Huffman code (2 %
  // for the 14-bit values, whose large pulses put many values into the second
  // half that the first never saw) and within 3.5 % of the entropy (at 1.2
  // bits per sample, the quiet baseline's, whole-bit codes cost more than
  // that). On the quiet baseline the start counts also make the values look
  // smaller than the differences, which they are not.
  struct Case {
    char const* name;
    testing::RecordingShape shape;
    double values_within, diffs_within;  // of the best Huffman code
    double entropy_within;               // Huffman's own whole-bit redundancy included
    bool diffs_smaller;                  // the differences code smaller in truth
  };
  testing::RecordingShape quiet, busy, v1724;
  quiet.correlation_256 = 128;
  quiet.innovation_256 = 128;
  busy.pulse_gap = 300;
  v1724.bits = 14;
  v1724.baseline = 15000;
  v1724.pulse_height = 2000;
  for (auto const& c :
       std::vector<Case>{{"correlated noise and pulses", {}, 1.01, 1.01, 1.035, true},
                         {"quiet baseline", quiet, 1.01, 1.01, 1.3, true},
                         {"many pulses", busy, 1.01, 1.01, 1.035, true},
                         {"14-bit board", v1724, 1.02, 1.01, 1.035, true}}) {
    ADCCountVec const rec = testing::makeRecording(c.shape);
    std::size_t const half = rec.size() / 2;
    ProbCalculator train_reg(c.shape.bits, false), train_diff(c.shape.bits, true);
    ProbCalculator test_reg(c.shape.bits, false), test_diff(c.shape.bits, true);
    collect(rec, 0, half, train_reg, train_diff);
    collect(rec, half, rec.size(), test_reg, test_diff);
    double weighted_bits[2], plain_bits[2], best_bits[2];
    for (bool diffs : {false, true}) {
      ProbCalculator const& train = diffs ? train_diff : train_reg;
      SymsVec coded;
      (diffs ? test_diff : test_reg).observed(coded);
      SymsVec plain, weighted;
      train.get(plain);
      train.getWeighted(weighted, 0.001);
      plain_bits[diffs] = HuffmanTable(plain).codedBits(coded);
      weighted_bits[diffs] = HuffmanTable(weighted, 28).codedBits(coded);
      best_bits[diffs] = bestHuffmanBits(coded);
      double const entropy = entropyBits(coded);
      std::string const what = std::string(c.name) + (diffs ? ", differences" : ", values") +
                               ": entropy " + std::to_string(entropy / half) +
                               " bits/sample, start counts " +
                               std::to_string(plain_bits[diffs] / entropy) + " x entropy";
      EXPECT_LT(weighted_bits[diffs], (diffs ? c.diffs_within : c.values_within) * best_bits[diffs])
          << what;
      EXPECT_LT(weighted_bits[diffs], c.entropy_within * entropy) << what;
      EXPECT_LT(weighted_bits[diffs], plain_bits[diffs]) << what;
      EXPECT_GT(plain_bits[diffs], 1.01 * best_bits[diffs]) << what;
    }
    EXPECT_EQ(best_bits[1] < best_bits[0], c.diffs_smaller) << c.name;
    EXPECT_EQ(weighted_bits[1] < weighted_bits[0], c.diffs_smaller) << c.name;
  }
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
