// Accum: the bit accumulator that appends prefix codes, one symbol at a time,
// to a caller's buffer of 64-bit words. Bit k of the stream is bit (k mod 64)
// of word k / 64; codes follow one another with no separator.
// Callers guarantee that the buffer and the table outlive the accumulator; the
// accumulator neither allocates nor resizes anything. A stream of T bits needs
// T / 64 + 1 words, because the accumulator moves on as soon as a word is full.
#ifndef tarndaq_Compression_Accum_hh
#define tarndaq_Compression_Accum_hh

#include "tarndaq/Compression/Properties.hh"
#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>

namespace tarn {

constexpr reg_type bits_per_word = 64;

class Accum {
 public:
  // Starts at bit 0 of word 0 of out and sets every word of out to zero.
  // syms is a table in wire form, row k holding the code of symbol k.
  // Throws cet::exception "CompressionBufferSize" when out is empty.
  Accum(DataVec& out, SymTable const& syms);

  // Starts at bit `written` of out, for a caller that has written the stream's
  // first bits into the buffer itself (packing codes faster than put does);
  // keeps those bits and sets every later bit of out to zero. Throws as the
  // constructor above. Precondition: written < 64 * out.size().
  Accum(DataVec& out, SymTable const& syms, reg_type written);

  // Appends the code of row sym of the table.
  // Throws cet::exception "CompressionTable" when the table has no row sym, or
  // when that row's length is not 1..63 or its code has bits at or above its
  // length; throws "CompressionBufferSize" when the code does not fit in the
  // buffer (the check "curr_word_ != buf_end_"). On any throw nothing has been
  // written and the accumulator is unchanged.
  void put(adc_type const& sym) {
    if (sym >= syms_.size()) missingRow(sym);
    SymCode const& row = syms_[sym];
    reg_type const code = row.code_;
    reg_type const n = row.bit_count_;
    // One unsigned compare rejects both 0 and lengths above 63; a code of at
    // most 63 bits spans at most two words.
    if (n - 1 >= bits_per_word - 1 || (code >> n) != 0) badRow(sym);
    reg_type const pos = curr_pos_ + n;
    if (pos >= bits_per_word && curr_word_ + 1 == buf_end_) bufferFull();
    *curr_word_ |= code << curr_pos_;
    total_ += n;
    if (pos < bits_per_word) {
      curr_pos_ = pos;
      return;
    }
    // The word is full: the high bits of the code that did not fit start the
    // next word (whose previous content, zero, is replaced).
    ++curr_word_;
    curr_pos_ = pos - bits_per_word;
    *curr_word_ = code >> (n - curr_pos_);
  }

  // The number of bits appended so far.
  reg_type totalBits() const { return total_; }

 private:
  [[noreturn]] void missingRow(adc_type sym) const;
  [[noreturn]] void badRow(adc_type sym) const;
  [[noreturn]] void bufferFull() const;

  SymTable const& syms_;
  reg_type* buf_begin_;
  reg_type* curr_word_;
  reg_type* buf_end_;
  reg_type curr_pos_;
  reg_type total_;
};

}  // namespace tarn

#endif
