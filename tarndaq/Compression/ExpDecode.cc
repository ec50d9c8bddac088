#include "tarndaq/Compression/ExpDecode.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <iostream>

namespace tarn {
namespace {

// The longest prefix of zeros a run length can have: runs are 16-bit symbols.
constexpr reg_type max_prefix = 16;

[[noreturn]] void cutOff(reg_type bit_count, reg_type zeros) {
  throw cet::exception("DecodeError")
      << "The stream of " << bit_count << " bits ends inside a code: a prefix of " << zeros
      << " zero bits needs " << zeros - 1 << " value bits after its 1 bit";
}

[[noreturn]] void prefixTooLong(reg_type bit_count, reg_type zeros) {
  throw cet::exception("DecodeError")
      << "The stream of " << bit_count << " bits holds a code with " << zeros
      << " leading zero bits: no run length has more than " << max_prefix << " binary digits";
}

// The run length whose code started with `zeros` zero bits and its 1 bit: 1
// followed by the next zeros - 1 stream bits, most significant first.
adc_type readRun(NextBit& reader, reg_type bit_count, reg_type zeros) {
  adc_type v = 1;
  for (reg_type i = 1; i < zeros; ++i) {
    if (reader.done()) cutOff(bit_count, zeros);
    v = static_cast<adc_type>(2 * v + reader.next());
  }
  return v;
}

}  // namespace

void SaveBit::pastEnd(adc_type b) {
  if ((b & 1u) == 0 && !dropped_) {
    dropped_ = true;
    return;
  }
  throw cet::exception("DecodeError")
      << "The stream holds more sample bits than the " << (end_ - out_) << " samples of "
      << adc_bits_ << " bits that the caller expected";
}

reg_type decodePod(std::size_t adc_bits, reg_type bit_count, reg_type const* in, adc_type* out,
                   adc_type const* out_end) {
  if (adc_bits < 1 || adc_bits > 16)
    throw cet::exception("DecodeError")
        << "decodePod: the number of bits per sample must be 1 to 16, not " << adc_bits;
  // Every output word is rebuilt from zero: bits that are never written, such
  // as the 0 bit after a trailing run, then read as 0 whatever was there.
  std::fill(out, out + (out_end - out), adc_type{0});
  NextBit reader(in, bit_count);
  SaveBit writer(adc_bits, out, out_end);
  reg_type zeros = 0;
  bool first = true;
  while (!reader.done()) {
    if (reader.next() == 0) {
      ++zeros;
      continue;
    }
    if (zeros > max_prefix) prefixTooLong(bit_count, zeros);
    if (zeros != 0) writer.pushOnes(readRun(reader, bit_count, zeros));
    // The last nonzero run of a stream of several codes is the trailing run,
    // which has no 0 bit after it.
    if (!(reader.done() && !first && zeros != 0)) {
      writer.pushBit(0);
      first = false;
    }
    zeros = 0;
  }
  if (zeros > 0) {
    std::cout << "got final zeros = " << zeros << "\n";
    for (reg_type i = 1; i < zeros; ++i) writer.pushBit(1);
  }
  return 0;
}

reg_type decodePod(std::size_t adc_bits, reg_type bit_count, DataVec const& in, ADCCountVec& out) {
  if (bit_count / reg_size_bits + (bit_count % reg_size_bits != 0) > in.size())
    throw cet::exception("DecodeError")
        << "Asked to decode " << bit_count << " bits from a stream of " << in.size()
        << " words, which holds only " << in.size() * reg_size_bits << " bits";
  return decodePod(adc_bits, bit_count, in.data(), out.data(), out.data() + out.size());
}

}  // namespace tarn
