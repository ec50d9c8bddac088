#include "tarndaq/Compression/Decoder.hh"

#include "cetlib/exception.h"

#include <algorithm>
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

}  // namespace

Decoder::Decoder(SymTable const& s) : syms_(s), head_(0), last_(0) {
  for (auto const& row : syms_)
    if (row.bit_count_ < 1 || row.bit_count_ > 63)
      throw cet::exception("DecoderTable")
          << "Code table row (symbol " << row.sym_ << ", code " << row.code_ << ", length "
          << row.bit_count_ << "): the code length must be 1 to 63";
  std::stable_sort(syms_.begin(), syms_.end(), [](SymCode const& a, SymCode const& b) {
    return a.bit_count_ < b.bit_count_;
  });
  reverseCodes(syms_);
  std::size_t const n = syms_.size();
  table_.reserve(10 * n);
  for (auto const& row : syms_) table_.push_back(row.sym_);
  last_ = n;
  head_ = addNode();
  buildTable();
}

std::size_t Decoder::addNode() {
  table_.push_back(neg_one);
  table_.push_back(neg_one);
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
    if (table_[slot] == neg_one) {
      std::size_t const next = addNode();
      table_[slot] = next;
    } else if (table_[slot] < head_) {
      rejectRow(i, "the code runs through the end of a shorter code");
    }
    node = table_[slot];
  }
  std::size_t const slot = node + (code & 1);
  if (table_[slot] != neg_one) {
    std::cerr << "table[" << node << "]=" << table_[node] << " last=" << last_ << "\n";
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

reg_type Decoder::operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                             adc_type const* out_end, bool use_diffs) const {
  adc_type* const out_begin = out_ptr;
  reg_type const* const tab = table_.data();
  // Internal nodes are the indices head_ .. last_-1; a single unsigned compare
  // of node - head_ against their span catches both leaves (below head_) and
  // empty slots (neg_one).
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
    reg_type const v = table_[k];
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
