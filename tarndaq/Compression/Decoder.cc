#include "tarndaq/Compression/Decoder.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace tarn {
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
  for (auto const& row : syms_)
    if (row.bit_count_ < 1 || row.bit_count_ > 63)
      throw cet::exception("DecoderTable")
          << "Code table row (symbol " << row.sym_ << ", code " << row.code_ << ", length "
          << row.bit_count_ << "): the code length must be 1 to 63";
  std::stable_sort(syms_.begin(), syms_.end(),
                   [](SymCode const& a, SymCode const& b) { return a.bit_count_ < b.bit_count_; });
  reverseCodes(syms_);
  std::size_t const n = syms_.size();
  // A complete code of n rows has n - 1 nodes of two entries each, the root
  // included; other codes may need more and grow the tree as they go, and
  // the tree is cut to its size once built.
  table_.reserve(n + 2 * std::max<std::size_t>(n, 2) - 2);
  for (auto const& row : syms_) table_.push_back(static_cast<entry_type>(row.sym_));
  last_ = n;
  head_ = addNode();
  buildTable();
  table_.shrink_to_fit();
  buildLookup();
}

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
  if (table_[slot] != empty_slot) {
    std::cerr << "table[" << node << "]=" << shown(table_[node]) << " last=" << last_ << "\n";
    throw "bad run!";
  }
  table_[slot] = i;
}

void Decoder::rejectRow(std::size_t i, char const* why) const {
  SymCode const& row = syms_[i];
  throw cet::exception("DecoderTable")
      << "Code table row (symbol " << row.sym_ << ", code "
      << reverseBits(row.code_, row.bit_count_) << ", length " << row.bit_count_ << "): " << why;
}

// ---- the lookup table ---------------------------------------------------------
//
// Entry x of lookup_ describes the stream bits x, bit 0 first, lookup_bits of
// them:
//   bits  0..5   the stream bits the codes below take
//   bits  6..7   how many codes end within those bits (0 to lanes)
//   bit   8      set when there is none: the first code is longer than
//                lookup_bits bits (bits 16..63 then hold the node that those
//                bits lead to) or, with bit 9, leads into an empty slot
//   bits 16..63  the symbols of those codes, up to lanes of them, 16 bits each
//                in stream order; lanes without a symbol are 0, so the lanes
//                add up to the symbols' sum
//   bit  10      with bit 8, when the codes that go on from the node have a
//                table in long_: bits 0..5 then hold how many further stream
//                bits index it (1 to long_bits), bits 16..39 where it starts
//                in long_ and bits 40..63 the node
// An entry of long_ has bit 31 set when the further bits complete a code:
// bits 0..15 hold its symbol and bits 16..21 how many of those bits it takes.
// Otherwise (the code goes on past them, or leads into an empty slot) it is 0
// and the code is walked through the tree from the node.
// The bit count sits lowest so that the stream is shifted by the entry itself
// (a shift takes its count from the low 6 bits), one step less between one
// lookup and the next. The fast loop stops at an entry without codes and goes
// on through the tree.

namespace {

constexpr unsigned lanes = 3;
constexpr reg_type lookup_mask = (reg_type{1} << Decoder::lookup_bits) - 1;
constexpr reg_type stop_flag = reg_type{1} << 8;
constexpr reg_type empty_flag = reg_type{1} << 9;
constexpr unsigned count_shift = 6;
constexpr unsigned lanes_shift = 16;
constexpr reg_type long_flag = reg_type{1} << 10;
constexpr unsigned node_shift = 40;
constexpr reg_type offset_mask = (reg_type{1} << (node_shift - lanes_shift)) - 1;
constexpr uint32_t long_done = uint32_t{1} << 31;
// Further bits a table in long_ is indexed by, at most, and the entries all
// of them may take together (128 KiB), which keeps a decoder's tables under
// 1 MiB for 65536 rows; codes beyond are walked through the tree.
constexpr unsigned long_bits = 8;
constexpr std::size_t long_budget = std::size_t{1} << 15;
// The fast loop takes its lookups (at most lookup_bits bits each) from loads
// of the stream of at least window_bits bits. The next load is started before
// the last lookup of a window, so that it runs beside that lookup rather than
// after it: a load serves the rest of the last lookup before it (at most
// lookup_bits bits) and then window_lookups more.
constexpr unsigned window_bits = 57;  // the fewest stream bits that window() gives
constexpr unsigned window_lookups = window_bits / Decoder::lookup_bits - 1;
static_assert(window_lookups >= 2, "a window must serve two lookups");
// group_windows windows between two checks of the stream's and the output's
// ends.
constexpr unsigned group_windows = 8;
constexpr unsigned group_lookups = group_windows * window_lookups;
// The stream bits a group may look at: its last load starts at most
// (group_lookups - 1) * lookup_bits bits on and covers 64 bits.
constexpr reg_type group_reach = (group_lookups - 1) * Decoder::lookup_bits + reg_size_bits;
// A group writes at most group_lookups * lanes samples and stores four lanes
// at a time, so it may touch the saved_lanes samples from its first one on.
// Their original values are saved first, and the four past the last sample
// written are put back before anything else writes or the fast loop ends, so
// that no sample beyond those decoded changes. Those four are carried from one
// group to the next in a register rather than stored and read back: a read of
// output just written by narrower stores would wait for the stores to retire.
constexpr std::size_t saved_lanes = group_lookups * lanes + 4;
constexpr std::size_t fast_room = saved_lanes;
constexpr std::size_t tail_lanes = 4;

unsigned entryBits(reg_type e) {
  return static_cast<unsigned>(e) & 63u;
}
unsigned entryCount(reg_type e) {
  return static_cast<unsigned>(e >> count_shift) & 3u;
}

// Writes the symbol lanes of e from out on, four lanes whatever the count
// (the caller overwrites or puts back those past the symbols); with
// differences the lanes are added to the last sample. Moves out past the
// symbols of e.
template <bool Diffs>
inline void putSymbols(reg_type e, adc_type*& out, reg_type& prev) {
  if (Diffs) {
    // Sums modulo 65536: only the low 16 bits of each sum are stored, and the
    // bits above a lane never carry into it.
    reg_type const a = prev + (e >> 16);
    reg_type const b = a + (e >> 32);
    prev = b + (e >> 48);
    out[0] = static_cast<adc_type>(a);
    out[1] = static_cast<adc_type>(b);
    out[2] = static_cast<adc_type>(prev);
  } else {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    reg_type const syms = e >> lanes_shift;
    std::memcpy(out, &syms, sizeof syms);
#else
    out[0] = static_cast<adc_type>(e >> 16);
    out[1] = static_cast<adc_type>(e >> 32);
    out[2] = static_cast<adc_type>(e >> 48);
#endif
  }
  out += entryCount(e);
}

// At least 57 stream bits from bit pos on, bit pos lowest. Precondition: the
// 64 bits from pos on lie within the words.
inline reg_type window(reg_type const* words, reg_type pos) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  reg_type bits;
  std::memcpy(&bits, reinterpret_cast<unsigned char const*>(words) + pos / 8, sizeof bits);
  return bits >> (pos % 8);
#else
  std::size_t const w = pos / reg_size_bits;
  unsigned const shift = pos % reg_size_bits;
  return (words[w] >> shift) | (words[w + 1] << 1 << (63 - shift));
#endif
}

}  // namespace

void Decoder::buildLookup() {
  lookup_.resize(std::size_t{1} << lookup_bits);
  for (reg_type x = 0; x < lookup_.size(); ++x) {
    reg_type const e = lookupEntry(x);
    lookup_[x] = (e & stop_flag) && !(e & empty_flag) ? addLongTable(e, e >> lanes_shift) : e;
  }
  long_.shrink_to_fit();
}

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
  if (k == 0 || long_.size() + size > long_budget || (node >> (64 - node_shift)) != 0) return e;
  std::size_t const offset = long_.size();
  for (std::size_t more = 0; more < size; ++more) {
    uint32_t entry = 0;
    std::size_t at = node;
    for (unsigned b = 0; b < k; ++b) {
      at = table_[at + ((more >> b) & 1)];
      if (at == empty_slot) break;
      if (at >= head_) continue;
      entry = long_done | ((b + 1) << 16) | (table_[at] & 0xFFFF);
      break;
    }
    long_.push_back(entry);
  }
  return stop_flag | long_flag | k | (reg_type{offset} << lanes_shift) |
         (reg_type{node} << node_shift);
}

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

reg_type Decoder::operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                             adc_type const* out_end, bool use_diffs) const {
  if (bit_count == 0) return 0;
  Stream const s{&*in, bit_count, bit_count / reg_size_bits + (bit_count % reg_size_bits != 0)};
  Cursor c{0, out_ptr, 0};
  if (use_diffs)
    decodeFast<true>(s, c, out_ptr, out_end);
  else
    decodeFast<false>(s, c, out_ptr, out_end);
  while (c.pos < bit_count) decodeStep(s, c, out_ptr, out_end, use_diffs);
  return static_cast<reg_type>(c.out - out_ptr);
}

// The hot loop, in groups of group_lookups lookups while every bit a group
// may look at lies within the stream and every sample it may touch within the
// output.
template <bool Diffs>
void Decoder::decodeFast(Stream const& s, Cursor& c, adc_type* out_begin,
                         adc_type const* out_end) const {
  if (s.bit_count <= group_reach) return;
  reg_type const pos_limit = s.bit_count - group_reach;
  reg_type const* const lut = lookup_.data();
  uint32_t const* const long_tab = long_.data();
  reg_type pos = c.pos;
  adc_type* out = c.out;
  reg_type prev = c.prev;
  if (pos >= pos_limit || static_cast<std::size_t>(out_end - out) < fast_room) return;
  // The original values of the tail_lanes samples from out on, which the
  // memory there may no longer hold.
  reg_type tail;
  std::memcpy(&tail, out, sizeof tail);
  while (pos < pos_limit && static_cast<std::size_t>(out_end - out) >= fast_room) {
    adc_type saved[saved_lanes];
    std::memcpy(saved, &tail, sizeof tail);
    std::memcpy(saved + tail_lanes, out + tail_lanes, sizeof saved - sizeof tail);
    adc_type* const base = out;
    reg_type stop = 0;
    reg_type bits = window(s.words, pos);
#pragma GCC unroll 4
    for (unsigned i = 0; i < group_windows; ++i) {
#pragma GCC unroll 8
      for (unsigned j = 0; j + 1 < window_lookups; ++j) {
        reg_type const e = lut[bits & lookup_mask];
        if (e & stop_flag) {
          stop = e;
          break;
        }
        putSymbols<Diffs>(e, out, prev);
        bits >>= entryBits(e);
        pos += entryBits(e);
      }
      if (stop != 0) break;
      reg_type const next = window(s.words, pos);
      reg_type const e = lut[bits & lookup_mask];
      if (e & stop_flag) {
        stop = e;
        break;
      }
      putSymbols<Diffs>(e, out, prev);
      bits = next >> entryBits(e);
      pos += entryBits(e);
    }
    std::memcpy(&tail, saved + (out - base), sizeof tail);
    if (stop == 0) continue;
    // A code longer than lookup_bits bits, looked up in its own table in
    // long_ when it has one and the stream holds a full load after the first
    // lookup_bits bits. Its sample is written at out, and tail moves on by
    // one sample, taking the next original from what this group saved.
    if ((stop & long_flag) && pos + lookup_bits + reg_size_bits <= s.bit_count) {
      reg_type const more =
          window(s.words, pos + lookup_bits) & ((reg_type{1} << entryBits(stop)) - 1);
      uint32_t const le = long_tab[((stop >> lanes_shift) & offset_mask) + more];
      if (le & long_done) {
        reg_type const sym = le & 0xFFFF;
        prev = Diffs ? prev + sym : sym;
        *out = static_cast<adc_type>(prev);
        tail = (tail >> 16) | (reg_type{saved[out - base + tail_lanes]} << 48);
        ++out;
        pos += lookup_bits + ((le >> 16) & 63);
        continue;
      }
    }
    // A code that leads into an empty slot (walked from the root, which
    // throws at the very bit), or one longer than lookup_bits bits, whose
    // first lookup_bits bits lie within the stream. The tree writes exactly
    // one sample, so the originals go back first.
    std::memcpy(out, &tail, sizeof tail);
    c = Cursor{pos, out, prev};
    if (stop & empty_flag) {
      walkCode(head_, s, c, out_begin, out_end, Diffs);
    } else {
      c.pos += lookup_bits;
      walkCode((stop & long_flag) ? stop >> node_shift : stop >> lanes_shift, s, c, out_begin,
               out_end, Diffs);
    }
    pos = c.pos;
    out = c.out;
    prev = c.prev;
    if (static_cast<std::size_t>(out_end - out) < fast_room) return;
    std::memcpy(&tail, out, sizeof tail);
  }
  std::memcpy(out, &tail, sizeof tail);
  c = Cursor{pos, out, prev};
}

void Decoder::decodeStep(Stream const& s, Cursor& c, adc_type* out_begin, adc_type const* out_end,
                         bool use_diffs) const {
  std::size_t const w = c.pos / reg_size_bits;
  unsigned const shift = c.pos % reg_size_bits;
  reg_type bits = s.words[w] >> shift;
  if (shift != 0 && w + 1 < s.word_count) bits |= s.words[w + 1] << (reg_size_bits - shift);
  reg_type const e = lookup_[bits & lookup_mask];
  unsigned const n = entryCount(e);
  // Bits past the stream's end may have shaped the entry; its codes count
  // only when they all end within the stream.
  if (n == 0 || entryBits(e) > s.bit_count - c.pos || n > static_cast<std::size_t>(out_end - c.out))
    return walkCode(head_, s, c, out_begin, out_end, use_diffs);
  for (unsigned i = 0; i < n; ++i) {
    reg_type const sym = (e >> (lanes_shift + 16 * i)) & 0xFFFF;
    c.prev = use_diffs ? c.prev + sym : sym;
    *c.out++ = static_cast<adc_type>(c.prev);
  }
  c.pos += entryBits(e);
}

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
  for (reg_type pos = 0; pos < bit_count;) {
    reg_type word = in[pos / reg_size_bits];
    reg_type const stop = std::min(bit_count, pos + reg_size_bits);
    for (; pos < stop; ++pos, word >>= 1) {
      node = tab[node + (word & 1)];
      if (node - head_ < span) continue;
      if (node >= head_) emptySlot(pos);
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
  if (bit_count / reg_size_bits + (bit_count % reg_size_bits != 0) > in.size())
    throw cet::exception("DecodeError")
        << "Asked to decode " << bit_count << " bits from a stream of " << in.size()
        << " words, which holds only " << in.size() * reg_size_bits << " bits";
  // Every code is at least as long as the shortest, the first row of syms_.
  std::size_t const most = syms_.empty() ? 0 : bit_count / syms_.front().bit_count_;
  ADCCountVec fresh(most);
  reg_type const n =
      (*this)(bit_count, in.begin(), fresh.data(), fresh.data() + fresh.size(), false);
  fresh.resize(n);
  out.swap(fresh);
  return n;
}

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
