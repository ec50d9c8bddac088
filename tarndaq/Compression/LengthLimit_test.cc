// Length-limited code lengths: complete codes within the limit, optimal
// against an exhaustive search on small alphabets, equal to the Huffman cost
// when the limit does not bind, and refused inputs.
#include "tarndaq/Compression/LengthLimit.hh"

#include "tarndaq/Compression/HuffmanTable.hh"

#include "cetlib/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace tarn {
namespace {

uint64_t cost(std::vector<uint64_t> const& w, std::vector<unsigned> const& len) {
  uint64_t c = 0;
  for (std::size_t i = 0; i < w.size(); ++i) c += w[i] * len[i];
  return c;
}

// The Kraft sum scaled by 2^63: exactly 2^63 for a complete code.
uint64_t kraft63(std::vector<unsigned> const& len) {
  uint64_t k = 0;
  for (unsigned l : len) k += uint64_t{1} << (63 - l);
  return k;
}

// The least cost over every assignment of lengths 1 .. max_bits that
// satisfies the Kraft inequality, by exhaustive search (lengths taken
// non-decreasing along the sorted weights, which loses no optimum).
uint64_t bruteForceCost(std::vector<uint64_t> const& w, unsigned max_bits) {
  uint64_t best = ~uint64_t{0};
  std::vector<unsigned> len(w.size());
  std::function<void(std::size_t, unsigned, uint64_t)> place = [&](std::size_t i, unsigned from,
                                                                   uint64_t kraft) {
    if (i == w.size()) return void(best = std::min(best, cost(w, len)));
    for (unsigned l = from; l <= max_bits; ++l) {
      uint64_t const k = kraft + (uint64_t{1} << (63 - l));
      if (k > (uint64_t{1} << 63)) continue;
      len[i] = l;
      place(i + 1, l, k);
    }
  };
  place(0, 1, 0);
  return best;
}

void expectCompleteWithin(std::vector<unsigned> const& len, unsigned max_bits,
                          std::string const& what) {
  EXPECT_EQ(kraft63(len), uint64_t{1} << 63) << what;
  EXPECT_TRUE(std::is_sorted(len.begin(), len.end())) << what;
  EXPECT_LE(*std::max_element(len.begin(), len.end()), max_bits) << what;
  EXPECT_GE(*std::min_element(len.begin(), len.end()), 1u) << what;
}

TEST(LimitedCodeLengths, OptimalAgainstExhaustiveSearch) {
  std::mt19937_64 gen(7);
  for (int round = 0; round < 300; ++round) {
    std::size_t const n = 2 + gen() % 8;
    unsigned min_bits = 1;
    while ((std::size_t{1} << min_bits) < n) ++min_bits;
    unsigned const max_bits = min_bits + static_cast<unsigned>(gen() % 4);
    std::vector<uint64_t> w(n);
    // Every other round a steep distribution, so that the limit binds.
    for (auto& x : w) x = round % 2 ? uint64_t{1} << (gen() % 40) : 1 + gen() % 100;
    std::sort(w.rbegin(), w.rend());
    std::vector<unsigned> const len = limitedCodeLengths(w, max_bits);
    std::string const what = "round " + std::to_string(round);
    expectCompleteWithin(len, max_bits, what);
    EXPECT_EQ(cost(w, len), bruteForceCost(w, max_bits)) << what;
  }
}

TEST(LimitedCodeLengths, MatchesHuffmanWhenTheLimitDoesNotBind) {
  std::mt19937_64 gen(11);
  for (int round = 0; round < 40; ++round) {
    std::size_t const n = 2 + gen() % 500;
    SymsVec sv;
    for (std::size_t s = 0; s < n; ++s)
      sv.emplace_back(static_cast<unsigned>(s), 1 + gen() % (round % 2 ? 10 : 100000));
    std::stable_sort(sv.begin(), sv.end());
    HuffmanTable const plain(sv);
    std::vector<uint64_t> w;
    for (auto const& p : sv) w.push_back(p.count);
    std::vector<unsigned> const len = limitedCodeLengths(w, plain.longestCode());
    EXPECT_EQ(cost(w, len), plain.codedBits(sv)) << "round " << round;
  }
}

TEST(LimitedCodeLengths, FibonacciWeightsAndTightLimits) {
  std::vector<uint64_t> fib{1, 1};
  while (fib.size() < 90) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  std::reverse(fib.begin(), fib.end());  // a plain Huffman code 89 bits deep
  for (unsigned max_bits : {7u, 8u, 20u, 28u, 63u}) {
    std::vector<unsigned> const len = limitedCodeLengths(fib, max_bits);
    expectCompleteWithin(len, max_bits, "limit " + std::to_string(max_bits));
    EXPECT_EQ(len.back(), max_bits);
  }
  // 2^k equal weights within k bits: all of length k.
  std::vector<unsigned> const flat = limitedCodeLengths(std::vector<uint64_t>(65536, 3), 16);
  EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](unsigned l) { return l == 16; }));
}

TEST(LimitedCodeLengths, RefusesUnusableInput) {
  struct Case {
    char const* name;
    std::vector<uint64_t> w;
    unsigned max_bits;
    char const* text;
  };
  for (auto const& c : std::vector<Case>{{"one weight", {5}, 8, "at least two"},
                                         {"zero weight", {5, 0}, 8, "zero weight"},
                                         {"unsorted", {1, 5}, 8, "not sorted"},
                                         {"limit 0", {5, 1}, 0, "not within 1 .. 63"},
                                         {"limit 64", {5, 1}, 64, "not within 1 .. 63"},
                                         {"too many symbols", {5, 4, 3, 2, 1}, 2, "do not fit"}}) {
    try {
      limitedCodeLengths(c.w, c.max_bits);
      ADD_FAILURE() << c.name << " accepted";
    } catch (cet::exception const& e) {
      EXPECT_EQ(e.category(), "HuffmanTable") << c.name;
      EXPECT_NE(e.explain_self().find(c.text), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tarn
