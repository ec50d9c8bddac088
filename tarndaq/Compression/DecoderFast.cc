// The decoder's fast paths: the lookup loop over one stretch of the stream
// (a lane), the same loop over two lanes at once, and the split of a long
// stream into two halves decoded side by side.
//
// Decoding one lane is bound by the chain from one lookup to the next (mask,
// load, shift): each lookup needs the bits that the one before left. Two
// lanes have two such chains that the processor runs side by side. The second
// lane starts in the middle of the stream, where no code boundary is known:
// it decodes from an arbitrary bit, and prefix codes fall into step with the
// true code boundaries after a few codes. The first lane, once it reaches
// the middle, goes on one code at a time until it stands where one of the
// second lane's first lookups started; from there on the second lane decoded
// exactly what the stream holds, and its samples are taken over. When the
// lanes never meet (codes that do not fall into step, such as codes of one
// length), or anything else is out of the ordinary, the first lane decodes
// the rest on its own, so the result is always that of decoding in order.
#include "tarndaq/Compression/Decoder.hh"

#include "tarndaq/Compression/LookupTable.hh"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn {

using namespace lookup;

namespace {

// Streams at least this long (in bits) are decoded in two lanes.
constexpr reg_type split_bits = 8192;
// Lookups of the second lane whose starts are kept, to find where the first
// lane meets it.
constexpr std::size_t split_starts = 64;
// The most samples the second lane decodes ahead.
constexpr std::size_t split_samples = std::size_t{1} << 20;

// The entry of long_ for the code longer than lookup_bits bits that starts at
// bit pos, whose first lookup gave the stop entry `stop`: long_done set when
// the table holds the code; 0 when it does not or there is no table.
// Precondition: the 64 bits from pos + lookup_bits on lie within the words.
inline uint32_t longEntry(uint32_t const* long_tab, reg_type stop, reg_type const* words,
                          reg_type pos) {
  if (!(stop & long_flag)) return 0;
  reg_type const more =
      window(words, pos + Decoder::lookup_bits) & ((reg_type{1} << entryBits(stop)) - 1);
  return long_tab[((stop >> lanes_shift) & offset_mask) + more];
}

// The stream bits taken by the code of a long_ entry with long_done set.
inline reg_type longBits(uint32_t le) {
  return Decoder::lookup_bits + ((le >> 16) & 63);
}

// The node where a stop entry's first lookup_bits bits lead.
inline std::size_t stopNode(reg_type stop) {
  return (stop & long_flag) ? stop >> node_shift : stop >> lanes_shift;
}

// Whether a long_ lookup for a code at bit pos stays within a stream of
// bit_count bits.
inline bool longFits(reg_type pos, reg_type bit_count) {
  return pos + Decoder::lookup_bits + reg_size_bits <= bit_count;
}

// out[i] = first + d[0] + ... + d[i] modulo 65536, for i < n.
inline void runningSum(adc_type const* d, std::size_t n, adc_type first, adc_type* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight sums at a time: prefix sums within the eight lanes in three
  // shifted adds, then the sum so far added to every lane.
  __m128i carry = _mm_set1_epi16(static_cast<short>(first));
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(d + i));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi16(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    carry = _mm_shufflehi_epi16(v, 0xFF);
    carry = _mm_unpackhi_epi64(carry, carry);
  }
  if (i > 0) first = out[i - 1];
#endif
  for (; i < n; ++i) out[i] = first = static_cast<adc_type>(first + d[i]);
}

}  // namespace

reg_type Decoder::operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                             adc_type const* out_end, bool use_diffs) const {
  if (bit_count == 0) return 0;
  Stream const s{&*in, bit_count, bit_count / reg_size_bits + (bit_count % reg_size_bits != 0)};
  Cursor c{0, out_ptr, 0};
  if (use_diffs) {
    decodeSplit<true>(s, c, out_ptr, out_end);
    decodeFast<true>(s, c, out_ptr, out_end, bit_count);
  } else {
    decodeSplit<false>(s, c, out_ptr, out_end);
    decodeFast<false>(s, c, out_ptr, out_end, bit_count);
  }
  while (c.pos < bit_count) decodeStep(s, c, out_ptr, out_end, use_diffs);
  return static_cast<reg_type>(c.out - out_ptr);
}

// The code at c.pos where a fast loop's lane stopped, with stop its first
// lookup: a code longer than lookup_bits bits, looked up in its own table in
// long_ when it has one and the stream holds a full load after its first
// lookup_bits bits. Its sample is written at c.out, and tail (the original
// values of the four samples from c.out on) moves on by one sample, taking
// next_original, the original of the sample four past c.out. Else the code is
// walked through the tree: from the root when it leads into an empty slot
// (which throws at the very bit), else from where its first lookup_bits bits
// lead; the tree writes exactly one sample, so the originals go back first,
// and tail no longer holds them. Returns whether the tree was walked.
template <bool Diffs>
inline bool Decoder::takeStopped(Stream const& s, reg_type stop, Cursor& c, reg_type& tail,
                                 adc_type next_original, adc_type* out_begin,
                                 adc_type const* out_end) const {
  uint32_t const le =
      longFits(c.pos, s.bit_count) ? longEntry(long_.data(), stop, s.words, c.pos) : 0;
  if (le & long_done) {
    c.prev = Diffs ? c.prev + (le & 0xFFFF) : le & 0xFFFF;
    *c.out++ = static_cast<adc_type>(c.prev);
    tail = (tail >> 16) | (reg_type{next_original} << 48);
    c.pos += longBits(le);
    return false;
  }
  std::memcpy(c.out, &tail, sizeof tail);
  if (stop & empty_flag) {
    walkCode(head_, s, c, out_begin, out_end, Diffs);
  } else {
    c.pos += lookup_bits;
    walkCode(stopNode(stop), s, c, out_begin, out_end, Diffs);
  }
  return true;
}

// The hot loop, in groups of group_lookups lookups while every bit a group
// may look at lies before end_bit and every sample it may touch within the
// output.
template <bool Diffs>
void Decoder::decodeFast(Stream const& s, Cursor& c, adc_type* out_begin, adc_type const* out_end,
                         reg_type end_bit) const {
  if (end_bit <= group_reach) return;
  reg_type const pos_limit = end_bit - group_reach;
  reg_type const* const lut = lookup_.data();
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
    Cursor lane{pos, out, prev};
    bool const walked =
        takeStopped<Diffs>(s, stop, lane, tail, saved[out - base + tail_lanes], out_begin, out_end);
    pos = lane.pos;
    out = lane.out;
    prev = lane.prev;
    if (!walked) continue;
    if (static_cast<std::size_t>(out_end - out) < fast_room) {
      c = lane;
      return;
    }
    std::memcpy(&tail, out, sizeof tail);
  }
  std::memcpy(out, &tail, sizeof tail);
  c = Cursor{pos, out, prev};
}

// The loop of decodeFast over two lanes in step: lane a up to a_end_bit into
// the output, lane b up to the stream's end into its own buffer (whose
// contents past its samples do not matter), keeping the symbols as they are
// (differences are summed when its samples are taken over). Lane b stops for good at a code
// that its tables do not hold; lane a walks such codes through the tree.
// Ends when either lane is too near its end.
template <bool Diffs>
void Decoder::decodeTwo(Stream const& s, Cursor& a, reg_type a_end_bit, adc_type* a_begin,
                        adc_type const* a_end, Cursor& b, adc_type const* b_end) const {
  if (a_end_bit <= group_reach || s.bit_count <= group_reach) return;
  reg_type const a_limit = a_end_bit - group_reach, b_limit = s.bit_count - group_reach;
  reg_type const* const lut = lookup_.data();
  uint32_t const* const long_tab = long_.data();
  reg_type apos = a.pos, bpos = b.pos, aprev = a.prev, bprev = b.prev;
  adc_type *aout = a.out, *bout = b.out;
  auto const room = [&] {
    return apos < a_limit && bpos < b_limit &&
           static_cast<std::size_t>(a_end - aout) >= fast_room &&
           static_cast<std::size_t>(b_end - bout) >= fast_room;
  };
  if (!room()) return;
  reg_type tail;
  std::memcpy(&tail, aout, sizeof tail);
  while (room()) {
    adc_type saved[saved_lanes];
    std::memcpy(saved, &tail, sizeof tail);
    std::memcpy(saved + tail_lanes, aout + tail_lanes, sizeof saved - sizeof tail);
    adc_type* const base = aout;
    reg_type astop = 0, bstop = 0;
    reg_type abits = window(s.words, apos), bbits = window(s.words, bpos);
    for (unsigned i = 0; i < group_windows && (astop | bstop) == 0; ++i) {
#pragma GCC unroll 8
      for (unsigned j = 0; j < window_lookups; ++j) {
        bool const last = j + 1 == window_lookups;
        reg_type anext = 0, bnext = 0;
        if (last) {
          anext = window(s.words, apos);
          bnext = window(s.words, bpos);
        }
        reg_type const ea = lut[abits & lookup_mask], eb = lut[bbits & lookup_mask];
        if ((ea | eb) & stop_flag) {
          astop = ea & stop_flag ? ea : 0;
          bstop = eb & stop_flag ? eb : 0;
          break;
        }
        putSymbols<Diffs>(ea, aout, aprev);
        putSymbols<false>(eb, bout, bprev);
        abits = (last ? anext : abits) >> entryBits(ea);
        bbits = (last ? bnext : bbits) >> entryBits(eb);
        apos += entryBits(ea);
        bpos += entryBits(eb);
      }
    }
    std::memcpy(&tail, saved + (aout - base), sizeof tail);
    if (bstop != 0) {
      uint32_t const le =
          longFits(bpos, s.bit_count) ? longEntry(long_tab, bstop, s.words, bpos) : 0;
      if (!(le & long_done)) break;
      *bout++ = static_cast<adc_type>(le & 0xFFFF);
      bpos += longBits(le);
    }
    if (astop == 0) continue;
    Cursor c{apos, aout, aprev};
    bool const walked =
        takeStopped<Diffs>(s, astop, c, tail, saved[aout - base + tail_lanes], a_begin, a_end);
    apos = c.pos;
    aout = c.out;
    aprev = c.prev;
    if (!walked) continue;
    if (static_cast<std::size_t>(a_end - aout) < fast_room) {
      a = c;
      b = Cursor{bpos, bout, bprev};
      return;
    }
    std::memcpy(&tail, aout, sizeof tail);
  }
  std::memcpy(aout, &tail, sizeof tail);
  a = Cursor{apos, aout, aprev};
  b = Cursor{bpos, bout, bprev};
}

// Decodes a long stream from c (at its start) in two lanes, the second from
// the middle, as described at the top, and leaves c where decoding in order
// goes on: after the second lane's samples when the lanes met, else where the
// first lane stopped.
template <bool Diffs>
void Decoder::decodeSplit(Stream const& s, Cursor& c, adc_type* out_begin,
                          adc_type const* out_end) const {
  if (s.bit_count < split_bits || syms_.empty()) return;
  reg_type const middle = s.bit_count / 2;
  std::size_t const most =
      std::min<std::size_t>(split_samples, (s.bit_count - middle) / syms_.front().bit_count_) +
      fast_room;
  thread_local std::vector<adc_type> ahead;
  if (ahead.size() < most) ahead.resize(most);
  adc_type* const b_begin = ahead.data();
  adc_type const* const b_end = b_begin + most;

  // The second lane's first lookups, one at a time, keeping where each starts
  // and how many samples came before it.
  reg_type starts[split_starts];
  std::size_t counts[split_starts];
  std::size_t kept = 0;
  Cursor b{middle, b_begin, 0};
  bool b_stopped = false;
  reg_type const b_limit = s.bit_count - group_reach;
  while (kept < split_starts && b.pos < b_limit && b_end - b.out >= 4) {
    starts[kept] = b.pos;
    counts[kept++] = static_cast<std::size_t>(b.out - b_begin);
    reg_type const e = lookup_[window(s.words, b.pos) & lookup_mask];
    if (e & stop_flag) {
      uint32_t const le =
          longFits(b.pos, s.bit_count) ? longEntry(long_.data(), e, s.words, b.pos) : 0;
      if (!(le & long_done)) {
        b_stopped = true;
        break;
      }
      *b.out++ = static_cast<adc_type>(le & 0xFFFF);
      b.pos += longBits(le);
      continue;
    }
    putSymbols<false>(e, b.out, b.prev);
    b.pos += entryBits(e);
  }
  if (!b_stopped) decodeTwo<Diffs>(s, c, middle, out_begin, out_end, b, b_end);

  // The first lane up to the middle: whole lookups, then code by code until
  // it stands where one of the kept lookups started (or has passed them all).
  decodeFast<Diffs>(s, c, out_begin, out_end, middle);
  while (c.pos + lookup_bits <= middle) decodeStep(s, c, out_begin, out_end, Diffs);
  std::size_t k = 0;
  for (;;) {
    while (k < kept && starts[k] < c.pos) ++k;
    if (k == kept || c.pos >= s.bit_count) return;
    if (starts[k] == c.pos) break;
    walkCode(head_, s, c, out_begin, out_end, Diffs);
  }
  // They met: the second lane's symbols from that lookup on are the stream's,
  // unless the output has no room for them all (then decoding in order fails
  // where it must). With differences they are summed here, from the first
  // lane's last sample on: the second lane keeps the symbols themselves, one
  // add chain fewer in the loop.
  adc_type const* const from = b_begin + counts[k];
  std::size_t const n = static_cast<std::size_t>(b.out - from);
  if (n == 0 || n > static_cast<std::size_t>(out_end - c.out)) return;
  if (Diffs)
    runningSum(from, n, static_cast<adc_type>(c.prev), c.out);
  else
    std::memcpy(c.out, from, n * sizeof(adc_type));
  c.out += n;
  c.prev = c.out[-1];
  c.pos = b.pos;
}

}  // namespace tarn
