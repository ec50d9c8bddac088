// Test support for the encoder and decoder tests: buffers that end at an
// unreadable page (so that any access past their end crashes the test), prefix
// tables built from random code lengths, and simple bit-by-bit reference
// implementations of stream packing and of the decoding-tree walk that the
// real code is compared against.
#ifndef tarndaq_Compression_CodecFixtures_test_hh
#define tarndaq_Compression_CodecFixtures_test_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace tarn::testing {

// n elements of T that end exactly where a PROT_NONE page starts: reading or
// writing one element past the end (or any element of an empty buffer) faults.
template <class T>
class Guarded {
 public:
  explicit Guarded(std::size_t n, T fill = T{}) : n_(n) {
    std::size_t const page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t const bytes = n * sizeof(T);
    data_pages_ = (bytes + page - 1) / page;
    len_ = (data_pages_ + 1) * page;
    void* m = ::mmap(nullptr, len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char*>(m);
    if (::mprotect(base_ + data_pages_ * page, page, PROT_NONE) != 0)
      throw std::runtime_error("mprotect failed");
    data_ = reinterpret_cast<T*>(base_ + data_pages_ * page - bytes);
    std::fill(data_, data_ + n_, fill);
  }
  template <class C>
  static Guarded copyOf(C const& c, std::size_t n) {
    Guarded g(n);
    std::copy(c.begin(), c.begin() + n, g.data());
    return g;
  }
  Guarded(Guarded&& o) noexcept
      : base_(o.base_), len_(o.len_), data_pages_(o.data_pages_), data_(o.data_), n_(o.n_) {
    o.base_ = nullptr;
  }
  Guarded(Guarded const&) = delete;
  Guarded& operator=(Guarded const&) = delete;
  ~Guarded() {
    if (base_) ::munmap(base_, len_);
  }
  T* data() { return data_; }
  T* end() { return data_ + n_; }
  std::size_t size() const { return n_; }
  std::vector<T> vec() const { return std::vector<T>(data_, data_ + n_); }
  // The guarded words as the decoder's iterator type (libstdc++ builds its
  // vector iterator from a plain pointer).
  DataVec::const_iterator iter() const { return DataVec::const_iterator(data_); }

 private:
  char* base_ = nullptr;
  std::size_t len_ = 0;
  std::size_t data_pages_ = 0;
  T* data_ = nullptr;
  std::size_t n_ = 0;
};

// The four-symbol table in table form used throughout: codes 0, 10, 110, 111.
inline SymTable exampleTable() {
  return SymTable{SymCode(0, 0, 1), SymCode(1, 2, 2), SymCode(2, 6, 3), SymCode(3, 7, 3)};
}

// Huffman code lengths for the given weights (all > 0, at least two).
inline std::vector<unsigned> huffmanLengths(std::vector<uint64_t> const& w) {
  std::size_t const n = w.size();
  std::vector<std::size_t> parent(2 * n, 0);
  using Item = std::pair<uint64_t, std::size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
  for (std::size_t i = 0; i < n; ++i) q.emplace(w[i], i);
  std::size_t next = n;
  while (q.size() > 1) {
    Item a = q.top();
    q.pop();
    Item b = q.top();
    q.pop();
    parent[a.second] = parent[b.second] = next;
    q.emplace(a.first + b.first, next++);
  }
  std::size_t const root = next - 1;
  std::vector<unsigned> len(n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned d = 0;
    for (std::size_t k = i; k != root; k = parent[k]) ++d;
    len[i] = d;
  }
  return len;
}

// A canonical prefix code in table form from code lengths (Kraft sum <= 1):
// row k holds symbol k; codes are assigned in order of (length, symbol).
inline SymTable canonicalTable(std::vector<unsigned> const& len) {
  std::vector<std::size_t> order(len.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&len](std::size_t a, std::size_t b) { return len[a] < len[b]; });
  SymTable t(len.size());
  uint64_t code = 0;
  unsigned prev = 0;
  bool started = false;
  for (std::size_t s : order) {
    if (started) ++code;
    code <<= (len[s] - prev);
    prev = len[s];
    started = true;
    t[s] = SymCode(s, code, len[s]);
  }
  return t;
}

// A complete prefix code over n symbols (n >= 2) with skewed random weights,
// so that lengths vary from a few bits to a few tens.
inline SymTable randomTable(std::mt19937_64& rng, std::size_t n, double spread = 12.0) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (;;) {
    std::vector<uint64_t> w(n);
    for (auto& x : w) x = 1 + static_cast<uint64_t>(std::exp(u(rng) * u(rng) * spread));
    std::vector<unsigned> len = huffmanLengths(w);
    if (*std::max_element(len.begin(), len.end()) <= 63) return canonicalTable(len);
  }
}

// A prefix code in table form over n >= 1 rows, grown by splitting leaves of
// a code tree at random: with probability chain the leaf split is one of the
// two made by the last split, so that long chains of codes up to max_len bits
// appear. Complete (every bit string starts with a code) when n > 1; a single
// row gets a random code of random length. Symbols are random, a quarter of
// them beyond 16 bits.
inline SymTable randomPrefixTable(std::mt19937_64& rng, std::size_t n, double chain,
                                  unsigned max_len = 63) {
  auto symbol = [&rng] { return rng() % 4 == 0 ? rng() : rng() % 65536; };
  auto low = [](unsigned len) { return len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1; };
  if (n == 1) {
    unsigned const len = 1 + static_cast<unsigned>(rng() % max_len);
    return SymTable{SymCode(symbol(), rng() & low(len), len)};
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::pair<uint64_t, unsigned>> leaves{{0, 0}};  // (code, length)
  std::size_t newest = 0;
  while (leaves.size() < n) {
    std::size_t i = u(rng) < chain ? newest : rng() % leaves.size();
    if (leaves[i].second >= max_len) i = rng() % leaves.size();
    if (leaves[i].second >= max_len) continue;
    auto const leaf = leaves[i];
    leaves[i] = {leaf.first << 1, leaf.second + 1};
    leaves.emplace_back((leaf.first << 1) | 1, leaf.second + 1);
    newest = rng() % 2 ? i : leaves.size() - 1;
  }
  SymTable t;
  for (auto const& l : leaves) t.emplace_back(symbol(), l.first, l.second);
  std::shuffle(t.begin(), t.end(), rng);
  return t;
}

// The stream bits of coding syms with a table in table form (most significant
// code bit sent first), packed bit k into bit k % 64 of word k / 64, in
// `words` words.
inline DataVec referencePack(SymTable const& table, std::vector<uint64_t> const& syms,
                             std::size_t words, uint64_t* total_bits = nullptr) {
  DataVec out(words, 0);
  uint64_t k = 0;
  for (uint64_t s : syms) {
    SymCode const& row = table.at(s);
    for (uint64_t b = row.bit_count_; b-- > 0; ++k)
      out.at(k / 64) |= ((row.code_ >> b) & 1u) << (k % 64);
  }
  if (total_bits) *total_bits = k;
  return out;
}

// A decoding tree built node by node from a table in table form, walked one
// bit at a time: the reference that the table decoder is compared against.
class ReferenceTree {
 public:
  explicit ReferenceTree(SymTable const& table) : nodes_(1) {
    for (auto const& row : table) {
      std::size_t node = 0;
      for (uint64_t b = row.bit_count_; b-- > 0;) {
        int const bit = static_cast<int>((row.code_ >> b) & 1u);
        if (nodes_[node].child[bit] < 0) {
          nodes_[node].child[bit] = static_cast<long>(nodes_.size());
          nodes_.emplace_back();
        }
        node = static_cast<std::size_t>(nodes_[node].child[bit]);
      }
      nodes_[node].leaf = true;
      nodes_[node].sym = row.sym_;
    }
  }

  struct Result {
    std::vector<adc_type> samples;
    bool empty_slot = false;  // the walk met a missing branch...
    uint64_t bad_bit = 0;     // ...at this stream bit
  };

  // Walks the first bit_count bits of words; with use_diffs the samples are
  // the running sum of the symbols modulo 65536.
  Result walk(DataVec const& words, uint64_t bit_count, bool use_diffs) const {
    Result r;
    std::size_t node = 0;
    adc_type prev = 0;
    for (uint64_t k = 0; k < bit_count; ++k) {
      int const bit = static_cast<int>((words.at(k / 64) >> (k % 64)) & 1u);
      long const next = nodes_[node].child[bit];
      if (next < 0) {
        r.empty_slot = true;
        r.bad_bit = k;
        return r;
      }
      node = static_cast<std::size_t>(next);
      if (!nodes_[node].leaf) continue;
      adc_type s = static_cast<adc_type>(nodes_[node].sym);
      if (use_diffs) s = prev = static_cast<adc_type>(s + prev);
      r.samples.push_back(s);
      node = 0;
    }
    return r;
  }

 private:
  struct Node {
    std::array<long, 2> child{{-1, -1}};
    bool leaf = false;
    uint64_t sym = 0;
  };
  std::vector<Node> nodes_;
};

}  // namespace tarn::testing

#endif
