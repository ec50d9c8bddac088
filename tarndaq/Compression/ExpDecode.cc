#include "tarndaq/Compression/ExpDecode.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <vector>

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

void checkAdcBits(std::size_t adc_bits) {
  if (adc_bits < 1 || adc_bits > 16)
    throw cet::exception("DecodeError")
        << "decodePod: the number of bits per sample must be 1 to 16, not " << adc_bits;
}

[[noreturn]] void tooManyBits(std::size_t samples, std::size_t adc_bits) {
  throw cet::exception("DecodeError")
      << "The stream holds more sample bits than the " << samples << " samples of " << adc_bits
      << " bits that the caller expected";
}

// Reads a stream of bit_count bits held in ceil(bit_count / 64) words.
struct WordReader {
  reg_type const* in;
  reg_type bit_count;

  // The stream bits from pos (< bit_count) on, bit pos lowest, as many as
  // there are up to 64; bits past the stream's end read as 0.
  reg_type peek(reg_type pos) const {
    std::size_t const w = pos / reg_size_bits;
    unsigned const shift = pos % reg_size_bits;
    reg_type bits = in[w] >> shift;
    reg_type const left = bit_count - pos;
    if (shift != 0 && left > reg_size_bits - shift) bits |= in[w + 1] << (reg_size_bits - shift);
    if (left < reg_size_bits) bits &= (reg_type{1} << left) - 1;
    return bits;
  }

  // The 64 stream bits from pos on. Precondition: more than 64 bits left.
  reg_type window(reg_type pos) const {
    std::size_t const w = pos / reg_size_bits;
    unsigned const shift = pos % reg_size_bits;
    return (in[w] >> shift) | (in[w + 1] << 1 << (63 - shift));
  }
};

// Writes the rebuilt bit string into output words of adc_bits bits. The bits
// of the word being filled wait in acc_ and are stored when the word is full
// and by flush. The end rule is SaveBit's: a 0 bit due when every word is
// full is dropped once; any other bit past the end throws, after the bits
// before it have been placed.
class RunWriter {
 public:
  // The most bits that append() takes at once, and the smallest word size
  // it works for: with both 12, at most one word is filled per call.
  static constexpr unsigned max_append = 12;
  static constexpr unsigned min_append_word = 12;

  RunWriter(std::size_t adc_bits, adc_type* out, adc_type const* out_end)
      : adc_bits_(static_cast<unsigned>(adc_bits)),
        mask_((reg_type{1} << adc_bits) - 1),
        samples_(static_cast<std::size_t>(out_end - out)),
        next_(out),
        end_(out_end),
        room_(samples_ * adc_bits) {}

  // Appends v one bits.
  void ones(reg_type v) {
    if (v > room_) {
      put(room_);
      tooManyBits(samples_, adc_bits_);
    }
    put(v);
  }

  // Appends a 0 bit.
  void zero() {
    if (room_ == 0) {
      if (dropped_) tooManyBits(samples_, adc_bits_);
      dropped_ = true;
      return;
    }
    --room_;
    ++held_;
    store();
  }

  // True when `times` calls of append() fit: words of at least
  // min_append_word bits and room for the store of each call.
  bool roomFor(unsigned times) const {
    return adc_bits_ >= min_append_word && static_cast<std::size_t>(end_ - next_) > times;
  }

  // Appends the len <= max_append low bits of bits, without branches: the
  // word being filled is stored whatever it holds (bits not yet appended are
  // 0 in it, as they are in the output), and the cursor moves on when it is
  // full. Adc is the word size when known at compile time, else 0. Leaves the
  // bit room to settle(). Precondition: roomFor(1).
  template <unsigned Adc>
  void append(reg_type bits, unsigned len) {
    unsigned const adc = Adc ? Adc : adc_bits_;
    reg_type const mask = Adc ? (reg_type{1} << Adc) - 1 : mask_;
    acc_ |= bits << held_;
    held_ += len;
    *next_ = static_cast<adc_type>(acc_ & mask);
    bool const full = held_ >= adc;
    next_ += full;
    acc_ = full ? acc_ >> adc : acc_;
    held_ = full ? held_ - adc : held_;
  }

  // Recounts the bits that still fit after calls of append().
  void settle() { room_ = static_cast<reg_type>(end_ - next_) * adc_bits_ - held_; }

  // Stores the bits of the word being filled, if it has any.
  void flush() {
    if (held_ > 0) *next_ = static_cast<adc_type>(acc_);
  }

 private:
  // Appends v one bits; v <= room_.
  void put(reg_type v) {
    room_ -= v;
    while (v > 0) {
      unsigned const take = v < 32 ? static_cast<unsigned>(v) : 32;
      acc_ |= ((reg_type{1} << take) - 1) << held_;
      held_ += take;
      v -= take;
      store();
    }
  }
  // Stores every full word held.
  void store() {
    while (held_ >= adc_bits_) {
      *next_++ = static_cast<adc_type>(acc_ & mask_);
      acc_ >>= adc_bits_;
      held_ -= adc_bits_;
    }
  }

  unsigned adc_bits_;
  reg_type mask_;
  std::size_t samples_;
  adc_type* next_;
  adc_type const* end_;
  reg_type room_;  // bits that still fit
  reg_type acc_ = 0;
  unsigned held_ = 0;  // bits in acc_, fewer than adc_bits_ between calls
  bool dropped_ = false;
};

// The bits of each byte in reverse order.
constexpr std::array<uint8_t, 256> reversed_bytes = [] {
  std::array<uint8_t, 256> r{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned i = 0; i < 8; ++i) r[b] |= static_cast<uint8_t>(((b >> i) & 1u) << (7 - i));
  return r;
}();

// The run length whose code, after its z zero bits, continues with the low z
// bits of code (its 1 bit lowest): those bits read most significant first.
// z <= 16; 0 for z = 0.
reg_type runLength(reg_type code, unsigned z) {
  unsigned const low = static_cast<unsigned>(code & 0xFFFF);
  unsigned const rev = (unsigned{reversed_bytes[low & 0xFF]} << 8) | reversed_bytes[low >> 8];
  return rev >> (16 - z);
}

// The short codes that start the stream bits x (bit 0 first), taken as many
// as fit wholly in run_lookup_bits bits and give at most RunWriter::max_append
// output bits (each run's one bits and its 0 bit):
//   bits  0..5   the stream bits they take (0: the first code does not fit)
//   bits  6..10  the output bits they give
//   bits 16..31  those output bits, first lowest
constexpr unsigned run_lookup_bits = 12;

uint32_t runEntry(unsigned x) {
  unsigned used = 0, out_len = 0;
  uint32_t out = 0;
  for (;;) {
    unsigned z = 0;
    while (used + z < run_lookup_bits && ((x >> (used + z)) & 1u) == 0) ++z;
    unsigned const len = z == 0 ? 1 : 2 * z;
    if (used + len > run_lookup_bits) break;
    unsigned const v = static_cast<unsigned>(runLength(x >> (used + z), z));
    if (out_len + v + 1 > RunWriter::max_append) break;
    out |= ((1u << v) - 1) << out_len;
    out_len += v + 1;
    used += len;
  }
  return used | (out_len << 6) | (out << 16);
}

std::vector<uint32_t> const& runTable() {
  static std::vector<uint32_t> const table = [] {
    std::vector<uint32_t> t(std::size_t{1} << run_lookup_bits);
    for (unsigned x = 0; x < t.size(); ++x) t[x] = runEntry(x);
    return t;
  }();
  return table;
}

// The decoding loop of decodePod. Short codes go through the lookup table
// several at a time while the stream and the output are far from their ends;
// every other code is taken one at a time, its zero prefix counted with
// count-trailing-zeros a word at a time.
class RunDecoder {
 public:
  RunDecoder(WordReader const& reader, RunWriter& writer, std::size_t adc_bits)
      : reader_(reader), writer_(writer), table_(runTable().data()), adc_bits_(adc_bits) {}

  void run() {
    reg_type const bit_count = reader_.bit_count;
    while (pos_ < bit_count) {
      if (zeros_ == 0 && bit_count - pos_ > reg_size_bits && writer_.roomFor(group_lookups))
        fast();
      else
        step();
    }
    if (zeros_ > 0) {
      std::cout << "got final zeros = " << zeros_ << "\n";
      writer_.ones(zeros_ - 1);
    }
  }

 private:
  // Lookups from one 64-bit window.
  static constexpr unsigned group_lookups = reg_size_bits / run_lookup_bits;

  // The table loop for the word sizes of the digitizers (12, 14 and 16
  // bits) with the size fixed at compile time, and for any other.
  void fast() {
    switch (adc_bits_) {
      case 12:
        return fast<12>();
      case 14:
        return fast<14>();
      case 16:
        return fast<16>();
      default:
        return fast<0>();
    }
  }

  // Decodes table codes, group_lookups from each 64-bit window, while the
  // stream and the output are far from their ends, then one code by step()
  // if a code did not fit the table. Codes here are never the stream's last,
  // so each gives its 0 bit. The writer and the position are worked on as
  // local copies, which the compiler keeps in registers.
  template <unsigned Adc>
  void fast() {
    RunWriter w = writer_;
    reg_type pos = pos_;
    reg_type const bit_count = reader_.bit_count;
    bool stopped = false;
    while (!stopped && bit_count - pos > reg_size_bits && w.roomFor(group_lookups)) {
      reg_type bits = reader_.window(pos);
      for (unsigned i = 0; i < group_lookups; ++i) {
        uint32_t const e = table_[bits & ((1u << run_lookup_bits) - 1)];
        unsigned const used = e & 63u;
        if (used == 0) {
          stopped = true;
          break;
        }
        w.append<Adc>(e >> 16, (e >> 6) & 31u);
        bits >>= used;
        pos += used;
      }
    }
    w.settle();
    if (pos != pos_) first_ = false;
    writer_ = w;
    pos_ = pos;
    if (stopped) step();
  }

  // Takes one code, or the zero bits up to 64 bits on when they are all
  // zeros (a prefix that goes on, or zeros left open at the end).
  void step() {
    reg_type const bit_count = reader_.bit_count;
    reg_type const w = reader_.peek(pos_);
    if (w == 0) {
      reg_type const n = std::min<reg_type>(reg_size_bits, bit_count - pos_);
      zeros_ += n;
      pos_ += n;
      return;
    }
    unsigned const t = static_cast<unsigned>(__builtin_ctzll(w));
    zeros_ += t;
    pos_ += t;  // at the 1 bit that ends the prefix
    if (zeros_ > max_prefix) prefixTooLong(bit_count, zeros_);
    if (bit_count - pos_ < zeros_) cutOff(bit_count, zeros_);
    unsigned const z = static_cast<unsigned>(zeros_);
    reg_type const code = t + z <= reg_size_bits ? w >> t : reader_.peek(pos_);
    pos_ += z + (z == 0);
    writer_.ones(runLength(code, z));
    // The last nonzero run of a stream of several codes is the trailing run,
    // which has no 0 bit after it.
    if (!(pos_ == bit_count && !first_ && z != 0)) {
      writer_.zero();
      first_ = false;
    }
    zeros_ = 0;
  }

  WordReader const& reader_;
  RunWriter& writer_;
  uint32_t const* table_;
  std::size_t adc_bits_;
  reg_type pos_ = 0;
  reg_type zeros_ = 0;  // zero bits of a prefix not yet closed
  bool first_ = true;   // no 0 bit appended yet
};

}  // namespace

void SaveBit::pastEnd(adc_type b) {
  if ((b & 1u) == 0 && !dropped_) {
    dropped_ = true;
    return;
  }
  tooManyBits(static_cast<std::size_t>(end_ - out_), adc_bits_);
}

reg_type decodePod(std::size_t adc_bits, reg_type bit_count, reg_type const* in, adc_type* out,
                   adc_type const* out_end) {
  checkAdcBits(adc_bits);
  std::fill(out, out + (out_end - out), adc_type{0});
  WordReader const reader{in, bit_count};
  RunWriter writer(adc_bits, out, out_end);
  try {
    RunDecoder(reader, writer, adc_bits).run();
  } catch (...) {
    writer.flush();  // the bits rebuilt before the error stay, as they do bit by bit
    throw;
  }
  writer.flush();
  return 0;
}

reg_type decodePodBitwise(std::size_t adc_bits, reg_type bit_count, reg_type const* in,
                          adc_type* out, adc_type const* out_end) {
  checkAdcBits(adc_bits);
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
