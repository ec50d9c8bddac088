// Decoding of run-length streams in the exponential code (as rleAndCompress
// writes them with the table of generateTable(pod, ...)): decodePod rebuilds
// the samples' bit string, adc_bits bits per output word from bit 0 upward,
// taking the stream a word at a time: short codes several at a time through
// a lookup table of 12 stream bits (for words of 12 bits and more), any other
// code with its zero prefix counted by count-trailing-zeros, and whole runs of
// one bits set at once.
// decodePodBitwise does the same one bit at a time with the bit reader NextBit
// and the bit writer SaveBit; both give the same output, text and errors.
// Callers supply the ceil(bit_count / 64) words that hold the stream and an
// output range [out, out_end); nothing is read beyond those words and nothing
// is written at or past out_end.
#ifndef tarndaq_Compression_ExpDecode_hh
#define tarndaq_Compression_ExpDecode_hh

#include "tarndaq/Compression/Properties.hh"

#include <cstddef>

namespace tarn {

// Reads a stream one bit at a time, bit k being bit (k mod 64) of word k / 64.
// A word is loaded only when one of its bits is needed.
class NextBit {
 public:
  // A reader over the first bit_count bits at in; in must hold
  // ceil(bit_count / 64) words (none are read when bit_count is 0).
  NextBit(reg_type const* in, reg_type bit_count)
      : bit_count_(bit_count), in_(in), index_(0), curr_(bit_count ? in[0] : 0), pos_(0) {}

  // The next stream bit (0 or 1). Precondition: !done().
  adc_type next() {
    if (pos_ == reg_size_bits) {
      curr_ = in_[++index_];
      pos_ = 0;
    }
    adc_type const bit = static_cast<adc_type>(curr_ & 1);
    curr_ >>= 1;
    ++pos_;
    --bit_count_;
    return bit;
  }

  // True when all bit_count bits have been read.
  bool done() const { return bit_count_ == 0; }

 private:
  reg_type bit_count_;
  reg_type const* in_;
  std::size_t index_;
  reg_type curr_;
  std::size_t pos_;
};

// Writes bits into 16-bit output words, adc_bits per word from bit 0 upward,
// zeroing each word as it is started. Never writes at or past out_end: a 0 bit
// that would start the word at out_end changes no sample and is dropped; any
// other bit past the end throws cet::exception "DecodeError".
class SaveBit {
 public:
  // Precondition: 1 <= adc_bits <= 16 (decodePod checks it). Sets the first
  // output word, if there is one, to 0.
  SaveBit(std::size_t adc_bits, adc_type* out, adc_type const* out_end)
      : adc_bits_(adc_bits), out_(out), curr_(out), pos_(0), end_(out_end) {
    if (curr_ != end_)
      *curr_ = 0;
    else
      pos_ =
          static_cast<adc_type>(adc_bits_);  // no word to write into: the next bit needs a new one
  }

  // Appends bit b (only its lowest bit counts).
  void pushBit(adc_type b) {
    if (pos_ == adc_bits_) {
      if (end_ - curr_ <= 1) return pastEnd(b);
      *++curr_ = 0;
      pos_ = 0;
    }
    *curr_ = static_cast<adc_type>(*curr_ | ((b & 1u) << pos_));
    ++pos_;
  }

  // Appends v one bits.
  void pushOnes(adc_type v) {
    for (adc_type i = 0; i < v; ++i) pushBit(1);
  }

 private:
  // A bit that falls at or past out_end.
  void pastEnd(adc_type b);

  std::size_t adc_bits_;
  adc_type* out_;
  adc_type* curr_;
  adc_type pos_;
  adc_type const* end_;
  bool dropped_ = false;  // the one 0 bit that started the word at out_end was dropped
};

// Decodes the first bit_count bits of the stream at in into output words of
// adc_bits bits in [out, out_end), which are all set to 0 first; returns 0. Zero bits left open at
// the end of the stream print "got final zeros = <k>" on standard output and give k-1 one bits.
// Throws cet::exception "DecodeError" when adc_bits is not 1..16, when a code is cut off by the end
// of the stream, and (naming the number of samples expected) when the stream holds more sample bits
// than fit.
reg_type decodePod(std::size_t adc_bits, reg_type bit_count, reg_type const* in, adc_type* out,
                   adc_type const* out_end);

// The same on whole arrays: out keeps its size, which bounds the output, and
// bit_count must not exceed the 64 * in.size() bits of in (else "DecodeError").
reg_type decodePod(std::size_t adc_bits, reg_type bit_count, DataVec const& in, ADCCountVec& out);

// The same as the pointer form of decodePod, one stream bit and one output
// bit at a time (NextBit, SaveBit): several times slower, kept as the plain
// statement of what decoding gives, to check decodePod against and measure it.
reg_type decodePodBitwise(std::size_t adc_bits, reg_type bit_count, reg_type const* in,
                          adc_type* out, adc_type const* out_end);

}  // namespace tarn

#endif
