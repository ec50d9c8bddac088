#include "tarndaq/Compression/LengthLimit.hh"

#include "cetlib/exception.h"

#include <cstddef>
#include <limits>

namespace tarn {
namespace {

constexpr uint64_t saturated = std::numeric_limits<uint64_t>::max();

void checkWeights(std::vector<uint64_t> const& w, unsigned max_bits) {
  if (w.size() < 2)
    throw cet::exception("HuffmanTable")
        << "a code table needs at least two symbols, got " << w.size();
  if (max_bits < 1 || max_bits > 63)
    throw cet::exception("HuffmanTable")
        << "a code length limit of " << max_bits << " bits is not within 1 .. 63";
  if (max_bits < 32 && w.size() > (std::size_t{1} << max_bits))
    throw cet::exception("HuffmanTable")
        << w.size() << " symbols do not fit codes of at most " << max_bits << " bits";
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == 0) throw cet::exception("HuffmanTable") << "entry " << i << " has a zero weight";
    if (i > 0 && w[i] > w[i - 1])
      throw cet::exception("HuffmanTable") << "weights are not sorted largest first: entry " << i
                                           << " (" << w[i] << ") follows " << w[i - 1];
  }
}

// Sum of two package weights. Sums above every weight only ever compare as
// larger than the weights they are merged with, so they may saturate.
uint64_t addSaturating(uint64_t a, uint64_t b) {
  return a > saturated - b ? saturated : a + b;
}

// One level of package-merge: the weights, smallest first (asc), merged with
// the packages of the level below (sums of its items taken in pairs). The
// items' weights go to `weights`; `is_package` records which are packages.
// Of a weight and a package that are equal the weight comes first.
void mergeLevel(std::vector<uint64_t> const& asc, std::vector<uint64_t> const& below,
                std::vector<uint64_t>& weights, std::vector<uint8_t>& is_package) {
  weights.clear();
  is_package.clear();
  std::size_t leaf = 0;
  std::size_t pair = 0;
  std::size_t const pairs = below.size() / 2;
  while (leaf < asc.size() || pair < pairs) {
    uint64_t const package =
        pair < pairs ? addSaturating(below[2 * pair], below[2 * pair + 1]) : saturated;
    if (leaf < asc.size() && (pair == pairs || asc[leaf] <= package)) {
      weights.push_back(asc[leaf++]);
      is_package.push_back(0);
    } else {
      weights.push_back(package);
      is_package.push_back(1);
      ++pair;
    }
  }
}

}  // namespace

// Package-merge: a code of length l for a symbol is l "coins" of the values
// 2^-1 .. 2^-l, each weighing the symbol's weight. Level max_bits holds the
// coins of the smallest value; each level up holds its own coins merged with
// the packages of two items of the level below, smallest first. The 2n - 2
// lightest items of the top level (value 2^-1) make an optimal code; taking
// the items of a level means taking both items of each of its packages one
// level down, and a symbol's length is the number of levels whose taken items
// include its coin. Since each level's coins are taken lightest first, only
// the number of coins taken per level is needed.
std::vector<unsigned> limitedCodeLengths(std::vector<uint64_t> const& weights, unsigned max_bits) {
  checkWeights(weights, max_bits);
  std::size_t const n = weights.size();
  std::vector<uint64_t> const asc(weights.rbegin(), weights.rend());
  std::vector<std::vector<uint8_t>> kinds(max_bits + 1);  // kinds[d]: level d's items
  std::vector<uint64_t> below;
  std::vector<uint64_t> level;
  for (unsigned d = max_bits; d >= 1; --d) {
    mergeLevel(asc, below, level, kinds[d]);
    below.swap(level);
  }
  std::vector<unsigned> lengths_asc(n, 0);
  std::size_t take = 2 * n - 2;
  for (unsigned d = 1; d <= max_bits && take > 0; ++d) {
    std::size_t coins = 0;
    std::size_t packages = 0;
    if (take > kinds[d].size())  // cannot happen for n <= 2^max_bits
      throw cet::exception("HuffmanTable") << "package-merge ran out of items at level " << d;
    for (std::size_t i = 0; i < take; ++i) (kinds[d][i] ? packages : coins) += 1;
    for (std::size_t j = 0; j < coins; ++j) ++lengths_asc[j];
    take = 2 * packages;
  }
  return std::vector<unsigned>(lengths_asc.rbegin(), lengths_asc.rend());
}

}  // namespace tarn
