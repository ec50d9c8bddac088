#include "tarndaq/Compression/HuffmanTable.hh"

#include "tarndaq/Compression/LengthLimit.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace tarn {
namespace {

typedef HuffmanTable::HeadList HeadList;

// Appends little-endian 16-bit samples from ifs to out: all of them when
// max_samples is 0, otherwise at most max_samples. Stops at the first read
// that does not deliver whole samples; an odd last byte is dropped.
void readTrainingSet(std::istream& ifs, ADCCountVec& out, std::size_t max_samples) {
  std::vector<unsigned char> buf(chunk_size_bytes);
  bool const limited = max_samples != 0;
  std::size_t left = max_samples;
  while (!limited || left != 0) {
    std::size_t const want = limited ? std::min(left, chunk_size_counts) * 2 : chunk_size_bytes;
    ifs.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(want));
    std::size_t const got = static_cast<std::size_t>(ifs.gcount()) / 2;
    for (std::size_t i = 0; i < got; ++i)
      out.push_back(static_cast<adc_type>(buf[2 * i] | (buf[2 * i + 1] << 8)));
    if (limited) left -= got;
    if (got * 2 != want) break;
  }
}

// The two roots merged next: the last node of heads and the one before it.
HuffmanTable::ItPair LowLow(HeadList& heads) {
  HuffmanTable::ItPair p;
  p.low_ = std::prev(heads.end());
  p.high_ = std::prev(p.low_);
  return p;
}

// For each count present in the (sorted, largest first) head list, the
// position of the last node with that count. It finds in logarithmic time
// the node that a search from the back for the first count >= c would find.
class CountIndex {
 public:
  explicit CountIndex(HeadList& heads) : heads_(heads) {
    for (auto it = heads_.begin(); it != heads_.end(); ++it) last_[(*it)->count()] = it;
  }

  // Removes the node at it, which must be the last of the list.
  void eraseBack(HeadList::iterator it) {
    auto const entry = last_.find((*it)->count());
    if (entry != last_.end() && entry->second == it) {
      if (it != heads_.begin() && (*std::prev(it))->count() == (*it)->count())
        entry->second = std::prev(it);
      else
        last_.erase(entry);
    }
    heads_.erase(it);
  }

  // Inserts n right behind the last node whose count is >= n's count, or at
  // the front when there is none; n becomes the last node of its count.
  void insert(Node* n) {
    auto const at = last_.lower_bound(n->count());
    auto const pos = at == last_.end() ? heads_.begin() : std::next(at->second);
    last_[n->count()] = heads_.insert(pos, n);
  }

 private:
  HeadList& heads_;
  std::map<Node::data_type, HeadList::iterator> last_;
};

void checkInput(SymsVec const& sv) {
  if (sv.size() < 2)
    throw cet::exception("HuffmanTable")
        << "a code table needs at least two symbols, got " << sv.size();
  for (std::size_t i = 1; i < sv.size(); ++i)
    if (sv[i].count > sv[i - 1].count)
      throw cet::exception("HuffmanTable")
          << "symbol counts are not sorted most frequent first: entry " << i << " (symbol "
          << sv[i].sym << ", count " << sv[i].count << ") follows a count of " << sv[i - 1].count;
}

SymsVec countSamples(ADCCountVec const& t, std::size_t countmax) {
  SymsVec sv;
  calculateProbs(t, sv, countmax);
  return sv;
}

}  // namespace

ADCCountVec readTrainingSamples(std::istream& ifs, std::size_t max_samples) {
  ADCCountVec samples;
  readTrainingSet(ifs, samples, max_samples);
  return samples;
}

HuffmanTable::HuffmanTable(SymsVec const& sv) {
  checkInput(sv);
  initNodes(sv);
  initHeads();
  constructTree();
  SymTable probe;  // refuses now a tree whose codes do not fit a table row
  extractTable(probe);
}

HuffmanTable::HuffmanTable(SymsVec const& sv, unsigned max_bits) {
  checkInput(sv);
  if (max_bits < 1 || max_bits > max_code_bits)
    throw cet::exception("HuffmanTable")
        << "a code length limit of " << max_bits << " bits is not within 1 .. " << max_code_bits;
  initNodes(sv);
  initHeads();
  constructTree();
  if (longestCode() > max_bits) constructLimitedTree(sv, max_bits);
  SymTable probe;
  extractTable(probe);
}

HuffmanTable::HuffmanTable(ADCCountVec const& t, std::size_t countmax)
    : HuffmanTable(countSamples(t, countmax)) {}

HuffmanTable::HuffmanTable(std::istream& ifs, std::size_t countmax, std::size_t max_samples)
    : HuffmanTable(readTrainingSamples(ifs, max_samples), countmax) {}

void HuffmanTable::initNodes(SymsVec const& sv) {
  nodes_.clear();
  nodes_.reserve(sv.size() * 2);
  for (auto const& p : sv) nodes_.push_back(std::make_unique<Leaf>(p.count, p.sym));
}

void HuffmanTable::initHeads() {
  heads_.clear();
  for (auto const& n : nodes_) heads_.push_back(n.get());
}

// Merges the two last roots until one is left. The new branch goes behind
// every root whose count is at least its own, so the list stays sorted and
// among equal counts the newest branch is merged first.
void HuffmanTable::constructTree() {
  CountIndex index(heads_);
  while (heads_.size() > 1) {
    ItPair const p = LowLow(heads_);
    nodes_.push_back(std::make_unique<Branch>(*p.left(), *p.right()));
    index.eraseBack(p.low_);
    index.eraseBack(p.high_);
    index.insert(nodes_.back().get());
  }
}

// Rebuilds the tree from the limited code lengths, bottom up: the items of
// each level are its leaves, in input order, followed by the branches made
// by joining the items of the level below two by two, in order. The lengths
// fill the code space exactly, so every level below the root has an even
// number of items and the top level leaves a single root.
void HuffmanTable::constructLimitedTree(SymsVec const& sv, unsigned max_bits) {
  std::vector<uint64_t> weights;
  weights.reserve(sv.size());
  for (SymProb const& p : sv) weights.push_back(p.count);
  std::vector<unsigned> const lengths = limitedCodeLengths(weights, max_bits);
  initNodes(sv);
  std::vector<Node*> below;
  std::size_t next_leaf = sv.size();  // lengths never decrease: the deepest leaves are last
  for (unsigned depth = lengths.back(); depth >= 1; --depth) {
    std::size_t first = next_leaf;
    while (first > 0 && lengths[first - 1] == depth) --first;
    std::vector<Node*> items;
    for (std::size_t i = first; i < next_leaf; ++i) items.push_back(nodes_[i].get());
    next_leaf = first;
    if (below.size() % 2 != 0)
      throw cet::exception("HuffmanTable")
          << "limited code lengths leave level " << depth + 1 << " with an odd number of nodes";
    for (std::size_t k = 0; k < below.size(); k += 2) {
      nodes_.push_back(std::make_unique<Branch>(below[k], below[k + 1]));
      items.push_back(nodes_.back().get());
    }
    below.swap(items);
  }
  if (below.size() != 2 || next_leaf != 0)
    throw cet::exception("HuffmanTable") << "limited code lengths do not make one tree";
  nodes_.push_back(std::make_unique<Branch>(below[0], below[1]));
  heads_.assign(1, nodes_.back().get());
}

unsigned HuffmanTable::longestCode() const {
  unsigned longest = 0;
  if (heads_.empty()) return 0;
  std::vector<std::pair<Node const*, unsigned>> stack{{heads_.front(), 0}};
  while (!stack.empty()) {
    auto const [node, depth] = stack.back();
    stack.pop_back();
    auto const* branch = dynamic_cast<Branch const*>(node);
    if (branch == nullptr) {
      longest = std::max(longest, depth);
      continue;
    }
    stack.emplace_back(branch->left(), depth + 1);
    stack.emplace_back(branch->right(), depth + 1);
  }
  return longest;
}

uint64_t HuffmanTable::codedBits(SymsVec const& counts) const {
  SymTable rows;
  extractTable(rows);
  std::unordered_map<uint64_t, uint64_t> length;
  length.reserve(rows.size());
  for (SymCode const& r : rows) length[r.sym_] = r.bit_count_;
  uint64_t bits = 0;
  for (SymProb const& p : counts) {
    if (p.count == 0) continue;
    auto const it = length.find(p.sym);
    if (it == length.end())
      throw cet::exception("HuffmanTable")
          << "symbol " << p.sym << " is counted " << p.count << " times but has no code";
    if (p.count > (std::numeric_limits<uint64_t>::max() - bits) / it->second)
      throw cet::exception("HuffmanTable") << "the coded size does not fit 64 bits";
    bits += p.count * it->second;
  }
  return bits;
}

void HuffmanTable::extractTable(SymTable& out) const {
  if (!heads_.empty()) heads_.front()->traverse(0, 0, out);
}

void HuffmanTable::writeTable(std::string const& filename) const {
  SymTable t;
  extractTable(t);
  tarn::writeTable(filename.c_str(), t);
}

void HuffmanTable::writeTableReversed(std::string const& filename) const {
  SymTable t;
  extractTable(t);
  reverseCodes(t);
  tarn::writeTable(filename.c_str(), t);
}

void HuffmanTable::print(std::ostream& ost) const {
  if (!heads_.empty()) heads_.front()->print(ost);
}

}  // namespace tarn
