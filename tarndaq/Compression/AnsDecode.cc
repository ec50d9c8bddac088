// The rANS decoder (layout and contracts in Ans.hh).
//
// Each symbol takes its state x to freq * (x >> 12) + (x & 4095) - start and
// then, when x fell below 2^16, shifts the next 16-bit word in. The sixteen
// states are decoded in two groups of eight; with AVX2 each group is one
// vector, its eight slot lookups one gather, and the words it needs are
// spread over its lanes in lane order by a permutation looked up from the
// mask of the lanes that fell low. Without AVX2, and for every group that
// meets an escape or the last words of the stream, the same steps run one
// state at a time, every word read checked.
#include "tarndaq/Compression/Ans.hh"

#include "cetlib/exception.h"

#include <immintrin.h>

#include <cstring>

namespace tarn {

namespace {

constexpr std::uint32_t slot_mask = ans_total - 1;
constexpr unsigned group = 8;  // states per vector
static_assert(ans_states == 2 * group, "two groups of eight states");

// An entry of the slot table: the frequency (up to 2^12, 13 bits), the
// slot's offset from the symbol's start (12 bits), the escape flag. (A
// precision of 13 or 14 bits would save at most 0.5 % of the bits on the
// realistic sets and cost 15 % of the decoding speed: its slot tables no
// longer fit the first-level cache.)
constexpr unsigned offset_shift = ans_scale_bits + 1;
constexpr std::uint32_t freq_mask = (std::uint32_t{1} << offset_shift) - 1;
constexpr std::uint32_t escape_flag = std::uint32_t{1} << (2 * ans_scale_bits + 1);

std::uint32_t entryFreq(std::uint32_t e) {
  return e & freq_mask;
}
std::uint32_t entryOffset(std::uint32_t e) {
  return (e >> offset_shift) & slot_mask;
}

bool haveAvx2() {
  static bool const have = __builtin_cpu_supports("avx2");
  return have;
}

// For each mask of the lanes that fell low, the index among the words read
// of each such lane's word: lane i takes word popcount(mask & (2^i - 1)).
struct SpreadTable {
  alignas(32) std::uint32_t index[256][group];
  SpreadTable() {
    for (unsigned m = 0; m < 256; ++m) {
      unsigned k = 0;
      for (unsigned i = 0; i < group; ++i) index[m][i] = (m >> i & 1) ? k++ : 0;
    }
  }
};
SpreadTable const spread;

}  // namespace

struct AnsDecoder::WordReader {
  unsigned char const* base;
  std::size_t count;
  std::size_t pos;

  std::uint16_t at(std::size_t i) const {
    std::uint16_t w;
    std::memcpy(&w, base + 2 * i, sizeof w);
    return w;
  }
  // Refills x when it fell below ans_state_low; throws when the words ran out.
  void refill(std::uint32_t& x) {
    if (x >= ans_state_low) return;
    if (pos >= count)
      throw cet::exception("DecodeError")
          << "ANS stream: its " << count << " words run out before its last symbol";
    x = (x << 16) | at(pos++);
  }
};

AnsDecoder::AnsDecoder(AnsFrequencies const& f)
    : entry_(ans_total), sym_(ans_total), listed_(65536, false) {
  checkAnsFrequencies(f, "ANS decoder");
  for (std::uint16_t sym : f.symbols) listed_[sym] = true;
  std::uint32_t start = 0;
  auto fill = [this, &start](std::uint16_t sym, std::uint32_t freq, std::uint32_t flag) {
    for (std::uint32_t k = 0; k < freq; ++k) {
      entry_[start + k] = freq | k << offset_shift | flag;
      sym_[start + k] = sym;
    }
    start += freq;
  };
  for (std::size_t i = 0; i < f.symbols.size(); ++i) fill(f.symbols[i], f.freqs[i], 0);
  fill(0, f.escape, escape_flag);
}

adc_type AnsDecoder::decodeOne(std::uint32_t& s, WordReader& r) const {
  std::uint32_t const slot = s & slot_mask;
  std::uint32_t const e = entry_[slot];
  s = entryFreq(e) * (s >> ans_scale_bits) + entryOffset(e);
  r.refill(s);
  if (!(e & escape_flag)) return static_cast<adc_type>(sym_[slot]);
  std::uint32_t const lo = s & 0xFF;
  s >>= ans_raw_step_bits;
  r.refill(s);
  std::uint32_t const hi = s & 0xFF;
  s >>= ans_raw_step_bits;
  r.refill(s);
  auto const sym = static_cast<adc_type>(lo | hi << 8);
  // The encoder escapes only the symbols without a slot.
  if (listed_[sym])
    throw cet::exception("DecodeError")
        << "ANS stream: an escape carries symbol " << sym << ", which has a slot of its own";
  return sym;
}

namespace {

// One group of eight states in x, their symbols to out. Returns false,
// changing nothing, when a lane meets the escape. Needs eight words at p.
__attribute__((target("avx2"))) inline bool vectorGroup(__m256i& x, std::uint32_t const* entries,
                                                        std::uint32_t const* syms,
                                                        unsigned char const*& p, adc_type* out) {
  __m256i const mask = _mm256_set1_epi32(static_cast<int>(slot_mask));
  __m256i const slot = _mm256_and_si256(x, mask);
  __m256i const e = _mm256_i32gather_epi32(reinterpret_cast<int const*>(entries), slot, 4);
  if (!_mm256_testz_si256(e, _mm256_set1_epi32(static_cast<int>(escape_flag)))) return false;
  __m256i const sy = _mm256_i32gather_epi32(reinterpret_cast<int const*>(syms), slot, 4);
  __m256i const freq = _mm256_and_si256(e, _mm256_set1_epi32(static_cast<int>(freq_mask)));
  __m256i const offset = _mm256_and_si256(_mm256_srli_epi32(e, offset_shift), mask);
  __m256i y =
      _mm256_add_epi32(_mm256_mullo_epi32(freq, _mm256_srli_epi32(x, ans_scale_bits)), offset);
  __m256i const low = _mm256_cmpeq_epi32(_mm256_srli_epi32(y, 16), _mm256_setzero_si256());
  unsigned const m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(low)));
  __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(p)));
  w = _mm256_permutevar8x32_epi32(
      w, _mm256_load_si256(reinterpret_cast<__m256i const*>(spread.index[m])));
  x = _mm256_blendv_epi8(y, _mm256_or_si256(_mm256_slli_epi32(y, 16), w), low);
  p += 2 * static_cast<unsigned>(__builtin_popcount(m));
  __m128i const packed =
      _mm_packus_epi32(_mm256_castsi256_si128(sy), _mm256_extracti128_si256(sy, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
  return true;
}

// The eight states of v given to decode(lanes) as an array and back.
template <class Decode>
__attribute__((target("avx2"))) inline void laneByLane(__m256i& v, Decode decode) {
  alignas(32) std::uint32_t lanes[group];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
  decode(lanes);
  v = _mm256_load_si256(reinterpret_cast<__m256i const*>(lanes));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t AnsDecoder::decodeVector(std::uint32_t (&x)[ans_states],
                                                                     WordReader& r, adc_type* out,
                                                                     std::size_t n) const {
  __m256i a = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(x));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(x + group));
  std::uint32_t const* const entries = entry_.data();
  std::uint32_t const* const syms = sym_.data();
  // A group that meets an escape goes one state at a time, every word read
  // checked.
  auto slow = [this, &r](std::uint32_t* lanes, unsigned char const*& p, adc_type* o) {
    r.pos = static_cast<std::size_t>(p - r.base) / 2;
    for (unsigned k = 0; k < group; ++k) o[k] = decodeOne(lanes[k], r);
    p = r.base + 2 * r.pos;
  };
  unsigned char const* p = r.base + 2 * r.pos;
  unsigned char const* const end = r.base + 2 * r.count;
  std::size_t i = 0;
  // Both groups together read at most sixteen words unless one meets an
  // escape, which then reads checked; the second group goes one state at a
  // time too when an escape in the first left fewer than eight words.
  while (i + ans_states <= n && end - p >= std::ptrdiff_t{2 * ans_states}) {
    if (!vectorGroup(a, entries, syms, p, out + i))
      laneByLane(a, [&](std::uint32_t* lanes) { slow(lanes, p, out + i); });
    // An escape in the first group may have taken up to 24 words.
    if (end - p < std::ptrdiff_t{2 * group} || !vectorGroup(b, entries, syms, p, out + i + group))
      laneByLane(b, [&](std::uint32_t* lanes) { slow(lanes, p, out + i + group); });
    i += ans_states;
  }
  r.pos = static_cast<std::size_t>(p - r.base) / 2;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(x), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + group), b);
  return i;
}

reg_type AnsDecoder::operator()(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                                adc_type const* out_end) const {
  return decode(bit_count, in, out_ptr, out_end, haveAvx2());
}

reg_type AnsDecoder::scalar(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                            adc_type const* out_end) const {
  return decode(bit_count, in, out_ptr, out_end, false);
}

reg_type AnsDecoder::decode(reg_type bit_count, DataVec::const_iterator in, adc_type* out_ptr,
                            adc_type const* out_end, bool vector) const {
  std::size_t const n = static_cast<std::size_t>(out_end - out_ptr);
  if (bit_count == 0 && n == 0) return 0;
  if (bit_count < 64 * ans_header_words || (bit_count - 64 * ans_header_words) % 16 != 0)
    throw cet::exception("DecodeError")
        << "ANS stream of " << bit_count << " bits for " << n
        << " symbols: a stream holds 512 + 16 k bits, and none only for no symbols";
  reg_type const* const words = &*in;
  std::uint32_t x[ans_states];
  for (std::size_t k = 0; k < ans_header_words; ++k) {
    x[2 * k] = static_cast<std::uint32_t>(words[k]);
    x[2 * k + 1] = static_cast<std::uint32_t>(words[k] >> 32);
  }
  WordReader r{reinterpret_cast<unsigned char const*>(words + ans_header_words),
               static_cast<std::size_t>((bit_count - 64 * ans_header_words) / 16), 0};
  std::size_t i = vector ? decodeVector(x, r, out_ptr, n) : 0;
  for (; i < n; ++i) out_ptr[i] = decodeOne(x[i % ans_states], r);
  if (r.pos != r.count)
    throw cet::exception("DecodeError") << "ANS stream: " << r.count - r.pos << " of its "
                                        << r.count << " words remain after its " << n << " symbols";
  for (unsigned k = 0; k < ans_states; ++k)
    if (x[k] != ans_state_low)
      throw cet::exception("DecodeError")
          << "ANS stream: state " << k << " ends at " << x[k] << ", not at its start "
          << ans_state_low << ": the stream is damaged";
  return n;
}

}  // namespace tarn
