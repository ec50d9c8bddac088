/*
 * Sets up the bit accumulator's position in the caller's buffer and builds the exceptions that the
 * inline put throws before it changes any state.
 */
#include "tarndaq/Compression/Accum.hh"

#include "cetlib/exception.h"

#include <algorithm>

namespace tarn {

Accum::Accum(DataVec& out, SymTable const& syms) : Accum(out, syms, 0) {}

Accum::Accum(DataVec& out, SymTable const& syms, reg_type written)
    : syms_(syms),
      buf_begin_(nullptr),
      curr_word_(nullptr),
      buf_end_(nullptr),
      curr_pos_(written % bits_per_word),
      total_(written) {
  if (out.empty())
    throw cet::exception("CompressionBufferSize") << "Provided buffer has zero size!";
  buf_begin_ = out.data();
  // With written = 70 this is word 1 and curr_pos_ is 6, so the mask below is 63 and keeps bits 0
  // to 5; put ORs into this word, so its later bits must be zero.
  curr_word_ = out.data() + written / bits_per_word;
  buf_end_ = out.data() + out.size();
  // The bits from written on, in its word and in every later one.
  *curr_word_ &= (reg_type{1} << curr_pos_) - 1;
  std::fill(curr_word_ + 1, buf_end_, reg_type{0});
}

void Accum::missingRow(adc_type sym) const {
  throw cet::exception("CompressionTable")
      << "No code for symbol " << sym << ": the code table has " << syms_.size()
      << " rows, one per symbol from 0";
}

// Indexing syms_ is in range here because put calls missingRow first.
void Accum::badRow(adc_type sym) const {
  SymCode const& row = syms_[sym];
  throw cet::exception("CompressionTable")
      << "Unusable code for symbol " << sym << " (row: " << row
      << "): the length must be 1 to 63 and the code must have no bit at or above it";
}

// A code that exactly fills the last word is refused too: at 63 bits in one word, a 1-bit code
// lands here.
void Accum::bufferFull() const {
  // curr_word_ is the last word of the buffer, so its index is total_ / 64.
  throw cet::exception("CompressionBufferSize")
      << "Check failed: curr_word_ != buf_end_: the output buffer is too small ("
      << total_ / bits_per_word + 1 << " words given, " << total_
      << " bits already written and the next code does not fit)";
}

}  // namespace tarn
