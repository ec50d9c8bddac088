/*
 * Turns a code table into a decoding tree and reads samples from a bit stream with it. The tree is
 * one flat array: first the symbols of the rows, then nodes of two entries, one for each value of
 * the next bit. An entry below head_ is a row and ends a code, one from head_ up is another node,
 * and empty_slot means no code goes that way. Tables derived from the finished tree let decodeStep
 * take several codes at once, with walkCode as its fallback; walk uses the tree alone. Decoding
 * changes none of this.
 */
#include "tarndaq/Compression/Decoder.hh"

#include "tarndaq/Compression/LookupTable.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace tarn {

using namespace lookup;

namespace {

[[noreturn]] void emptySlot(reg_type bit) {
  throw cet::exception("DecodeError")
      << "The stream leads into an empty slot of the decoding tree at bit " << bit
      << ": no code of the table continues this way (damaged stream or wrong table)";
}

[[noreturn]] void outputFull(reg_type bit, reg_type written) {
  throw cet::exception("DecodeError")
      << "Check failed: out_ptr != out_end: the stream holds more samples than the output "
      << "has room for (" << written << " samples written, next code ends at bit " << bit << ")";
}

// An entry of the tree as it is shown: an empty slot as neg_one.
reg_type shown(uint32_t entry) {
  return entry == ~uint32_t{0} ? neg_one : entry;
}

}  // namespace

Decoder::Decoder(SymTable const& s) : syms_(s), head_(0), last_(0) {
  // A length of 0 would leave addCode without a branch to take and could become the divisor in
  // operator().
  for (auto const& row : syms_)
    if (row.bit_count_ < 1 || row.bit_count_ > 63)
      throw cet::exception("DecoderTable")
          << "Code table row (symbol " << row.sym_ << ", code " << row.code_ << ", length "
          << row.bit_count_ << "): the code length must be 1 to 63";
  // Short codes must enter the tree first: addCode then meets any shorter code that begins a
  // longer one, and operator() finds the shortest length in the first row.
  std::stable_sort(syms_.begin(), syms_.end(),
                   [](SymCode const& a, SymCode const& b) { return a.bit_count_ < b.bit_count_; });
  // From here on bit 0 of a code is the bit sent first, so the tree can be followed by shifting
  // right.
  reverseCodes(syms_);
  std::size_t const n = syms_.size();
  // A complete code of n rows has n - 1 nodes of two entries each, the root
  // included; other codes may need more and grow the tree as they go, and
  // the tree is cut to its size once built.
  table_.reserve(n + 2 * std::max<std::size_t>(n, 2) - 2);
  // Symbol k sits at index k, so the row index stored in a leaf entry also finds the symbol in
  // this same array.
  for (auto const& row : syms_) table_.push_back(static_cast<entry_type>(row.sym_));
  last_ = n;
  // The root comes right after the symbols, so head_ equals the number of rows and separates
  // leaves from nodes.
  head_ = addNode();
  buildTable();
  table_.shrink_to_fit();
  buildLookup();
}

// Appends a node with two empty entries and returns its index, keeping last_ equal to the size of
// table_. The limit keeps node indices below empty_slot, so that none can be mistaken for it.
// Growing may move the array, so callers keep indices and not references.
std::size_t Decoder::addNode() {
  if (last_ + 2 >= empty_slot)
    throw cet::exception("DecoderTable") << "The decoding tree of a table of " << syms_.size()
                                         << " rows needs more entries than 32-bit indices reach";
  table_.push_back(empty_slot);
  table_.push_back(empty_slot);
  std::size_t const node = last_;
  last_ += 2;
  return node;
}

void Decoder::buildTable() {
  for (std::size_t i = 0; i < syms_.size(); ++i) addCode(i);
}

// Follows the code from the root, adding nodes where none exist, and stores the row index in the
// slot of the last bit. With the codes 0, 10, 110 and 111 the root is at 4 and further nodes at 6
// and 8; 110 goes through slots 5 and 7 and ends in slot 8.
void Decoder::addCode(std::size_t i) {
  reg_type code = syms_[i].code_;
  reg_type const n = syms_[i].bit_count_;
  std::size_t node = head_;
  for (reg_type b = 0; b + 1 < n; ++b, code >>= 1) {
    std::size_t const slot = node + (code & 1);
    if (table_[slot] == empty_slot) {
      std::size_t const next = addNode();
      table_[slot] = next;
    } else if (table_[slot] < head_) {
      rejectRow(i, "the code runs through the end of a shorter code");
    }
    node = table_[slot];
  }
  std::size_t const slot = node + (code & 1);
  // Rows arrive by rising length, so no node can be here yet: a taken slot means that two rows
  // have the same code.
  if (table_[slot] != empty_slot) {
    std::cerr << "table[" << node << "]=" << shown(table_[node]) << " last=" << last_ << "\n";
    throw "bad run!";
  }
  table_[slot] = i;
}

// syms_ holds reversed codes, so the code is turned back to appear in the message in table form.
void Decoder::rejectRow(std::size_t i, char const* why) const {
  SymCode const& row = syms_[i];
  throw cet::exception("DecoderTable")
      << "Code table row (symbol " << row.sym_ << ", code "
      << reverseBits(row.code_, row.bit_count_) << ", length " << row.bit_count_ << "): " << why;
}

// Fills one entry for each pattern of the next lookup_bits bits, the first bit sent being bit 0. A
// pattern that ends inside a longer code yields a stop entry carrying the node reached, and that
// node gets a table of its own if possible.
void Decoder::buildLookup() {
  lookup_.resize(std::size_t{1} << lookup_bits);
  for (reg_type x = 0; x < lookup_.size(); ++x) {
    reg_type const e = lookupEntry(x);
    lookup_[x] = (e & stop_flag) && !(e & empty_flag) ? addLongTable(e, e >> lanes_shift) : e;
  }
  long_.shrink_to_fit();
}

// Length in bits of the longest path below node, looking at most cap levels down; the cap also
// bounds the recursion. A node with one leaf and one child node of two leaves gives 2 if cap
// allows it.
unsigned Decoder::depthBelow(std::size_t node, unsigned cap) const {
  if (cap == 0) return 0;
  unsigned deepest = 0;
  for (std::size_t side = 0; side < 2; ++side) {
    std::size_t const next = table_[node + side];
    if (next == empty_slot) continue;
    deepest = std::max(deepest, next < head_ ? 1u : 1 + depthBelow(next, cap - 1));
  }
  return deepest;
}

reg_type Decoder::addLongTable(reg_type e, std::size_t node) {
  unsigned const k = depthBelow(node, long_bits);
  std::size_t const size = std::size_t{1} << k;
  // Without a table the entry stays as it was and still names the node to continue from.
  if (k == 0 || long_.size() + size > long_budget || (node >> (64 - node_shift)) != 0) return e;
  std::size_t const offset = long_.size();
  for (std::size_t more = 0; more < size; ++more) {
    uint32_t entry = 0;
    std::size_t at = node;
    for (unsigned b = 0; b < k; ++b) {
      // A code that ends before bit k ignores the remaining bits of more, so it fills several
      // entries: with k = 3, one ending after 1 bit fills four.
      at = table_[at + ((more >> b) & 1)];
      if (at == empty_slot) break;
      if (at >= head_) continue;
      entry = long_done | ((b + 1) << 16) | (table_[at] & 0xFFFF);
      break;
    }
    // The entry is still 0 if the path met an empty slot or needs more than k bits.
    long_.push_back(entry);
  }
  return stop_flag | long_flag | k | (reg_type{offset} << lanes_shift) |
         (reg_type{node} << node_shift);
}

// Packs the whole codes found at the start of bits, at most lanes of them, into one entry. used
// counts only the bits of finished codes, so a code cut off at the end, or an empty slot after the
// first code, is left to the next step.
reg_type Decoder::lookupEntry(reg_type bits) const {
  reg_type syms = 0;
  unsigned count = 0, used = 0;
  std::size_t node = head_;
  for (unsigned b = 0; b < lookup_bits && count < lanes; ++b) {
    node = table_[node + ((bits >> b) & 1)];
    if (node == empty_slot) break;
    if (node >= head_) continue;
    syms |= (reg_type{table_[node]} & 0xFFFF) << (16 * count);
    used = b + 1;
    node = head_;
    ++count;
  }
  if (count == 0)
    return node == empty_slot ? stop_flag | empty_flag
                              : stop_flag | (reg_type{node} << lanes_shift);
  return (syms << lanes_shift) | (reg_type{count} << count_shift) | used;
}

// ---- decoding -------------------------------------------------------------------

void Decoder::decodeStep(Stream const& s, Cursor& c, adc_type* out_begin, adc_type const* out_end,
                         bool use_diffs) const {
  std::size_t const w = c.pos / reg_size_bits;
  unsigned const shift = c.pos % reg_size_bits;
  reg_type bits = s.words[w] >> shift;
  // A shift by 64 would be undefined, hence the test for 0; the second test keeps the read within
  // the stream's words.
  if (shift != 0 && w + 1 < s.word_count) bits |= s.words[w + 1] << (reg_size_bits - shift);
  // An entry is used as a whole or not at all. Otherwise walkCode decodes a single code from the
  // root and reports an empty slot or a full output at its exact bit.
  reg_type const e = lookup_[bits & lookup_mask];
  unsigned const n = entryCount(e);
  // Bits past the stream's end may have shaped the entry; its codes count
  // only when they all end within the stream.
  if (n == 0 || entryBits(e) > s.bit_count - c.pos || n > static_cast<std::size_t>(out_end - c.out))
    return walkCode(head_, s, c, out_begin, out_end, use_diffs);
  for (unsigned i = 0; i < n; ++i) {
    reg_type const sym = (e >> (lanes_shift + 16 * i)) & 0xFFFF;
    // The sum wraps modulo 65536 when stored, at the latest through the cast: 65535 + 2 gives 1.
    c.prev = use_diffs ? c.prev + sym : sym;
    *c.out++ = static_cast<adc_type>(c.prev);
  }
  c.pos += entryBits(e);
}

// Decodes one code bit by bit, writes its sample and moves c.pos behind it. node may lie below the
// root, but then c.pos must be the first bit after the path leading to it.
void Decoder::walkCode(std::size_t node, Stream const& s, Cursor& c, adc_type* out_begin,
                       adc_type const* out_end, bool use_diffs) const {
  entry_type const* const tab = table_.data();
  std::size_t const span = last_ - head_;
  for (reg_type pos = c.pos; pos < s.bit_count; ++pos) {
    node = tab[node + ((s.words[pos / reg_size_bits] >> (pos % reg_size_bits)) & 1)];
    if (node - head_ < span) continue;
    if (node >= head_) emptySlot(pos);
    if (c.out == out_end) outputFull(pos, static_cast<reg_type>(c.out - out_begin));
    c.prev = use_diffs ? c.prev + tab[node] : tab[node];
    *c.out++ = static_cast<adc_type>(c.prev);
    c.pos = pos + 1;
    return;
  }
  // The stream ended within a code: no sample is written and the leftover bits count as used.
  c.pos = s.bit_count;
}

// ---- the bit-by-bit walk ---------------------------------------------------------

reg_type Decoder::walk(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                       adc_type const* out_end, bool use_diffs) const {
  adc_type* const out_begin = out_ptr;
  entry_type const* const tab = table_.data();
  // Internal nodes are the indices head_ .. last_-1; a single unsigned compare
  // of node - head_ against their span catches both leaves (below head_) and
  // empty slots (empty_slot).
  std::size_t const span = last_ - head_;
  std::size_t node = head_;
  adc_type prev = 0;
  // Each pass starts at a multiple of 64 and loads one word, so no word beyond the last needed bit
  // is read. node lives outside the loop because a code may cross into the next word.
  for (reg_type pos = 0; pos < bit_count;) {
    reg_type word = in[pos / reg_size_bits];
    reg_type const stop = std::min(bit_count, pos + reg_size_bits);
    for (; pos < stop; ++pos, word >>= 1) {
      node = tab[node + (word & 1)];
      if (node - head_ < span) continue;
      if (node >= head_) emptySlot(pos);
      // Tested only when a code is complete, so an output of exactly the right size is accepted,
      // even with an unfinished code at the end.
      if (out_ptr == out_end) outputFull(pos, static_cast<reg_type>(out_ptr - out_begin));
      adc_type sample = static_cast<adc_type>(tab[node]);
      if (use_diffs) {
        sample = static_cast<adc_type>(sample + prev);
        prev = sample;
      }
      *out_ptr++ = sample;
      node = head_;
    }
  }
  return static_cast<reg_type>(out_ptr - out_begin);
}

reg_type Decoder::operator()(reg_type bit_count, DataVec const& in, ADCCountVec& out) const {
  // Rounds up without adding to bit_count, which could overflow: 65 bits give 1 + 1 = 2 words.
  if (bit_count / reg_size_bits + (bit_count % reg_size_bits != 0) > in.size())
    throw cet::exception("DecodeError")
        << "Asked to decode " << bit_count << " bits from a stream of " << in.size()
        << " words, which holds only " << in.size() * reg_size_bits << " bits";
  // Every code is at least as long as the shortest, the first row of syms_.
  std::size_t const most = syms_.empty() ? 0 : bit_count / syms_.front().bit_count_;
  // Decoding into a separate vector leaves out unchanged if an exception is thrown. With a
  // shortest code of 2 bits, 10 bits hold at most 5 samples.
  ADCCountVec fresh(most);
  reg_type const n =
      (*this)(bit_count, in.begin(), fresh.data(), fresh.data() + fresh.size(), false);
  fresh.resize(n);
  out.swap(fresh);
  return n;
}

// Works on a copy turned back into table form. The numbers after L are rows in the order sorted by
// length, not in the order the caller gave.
void Decoder::printTable(std::ostream& os) const {
  SymTable rows(syms_);
  reverseCodes(rows);
  for (std::size_t k = head_; k < table_.size(); ++k) {
    reg_type const v = shown(table_[k]);
    if (v < head_) {
      os << "L" << v << " sym=";
      rows[v].print(os);
      os << "\n";
    } else {
      os << "B" << v << "\n";
    }
  }
  os << "table size=" << table_.size() << " last=" << last_ << std::endl;
}

}  // namespace tarn
