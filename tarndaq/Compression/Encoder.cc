#include "tarndaq/Compression/Encoder.hh"

#include "tarndaq/Compression/Accum.hh"

#include "cetlib/exception.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tarn {
namespace {

constexpr reg_type max_run = 65535;

[[noreturn]] void rejectRow(std::size_t index, SymCode const& row, char const* why) {
  throw cet::exception("CompressionTable")
      << "Code table row " << index << " (symbol " << row.sym_ << ", code " << row.code_
      << ", length " << row.bit_count_ << "): " << why;
}

// Every row must hold its own index as symbol and a length of 1..63.
void checkRows(SymTable const& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].sym_ != i) rejectRow(i, t[i], "the table must hold symbol k in row k");
    if (t[i].bit_count_ < 1 || t[i].bit_count_ > 63)
      rejectRow(i, t[i], "the code length must be 1 to 63");
  }
}

// No code may be a prefix of another. With the codes (table form) left-aligned
// in 64 bits and sorted by that value, shorter first on ties, a code that is a
// prefix of any other is a prefix of the code right after it.
void checkPrefixFree(SymTable const& t) {
  std::vector<std::pair<reg_type, std::size_t>> aligned;  // (left-aligned code, row)
  aligned.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    reg_type const n = t[i].bit_count_;
    reg_type const code = t[i].code_ & ((reg_type{1} << n) - 1);
    aligned.emplace_back(code << (bits_per_word - n), i);
  }
  std::sort(aligned.begin(), aligned.end(), [&t](auto const& a, auto const& b) {
    if (a.first != b.first) return a.first < b.first;
    return t[a.second].bit_count_ < t[b.second].bit_count_;
  });
  for (std::size_t k = 1; k < aligned.size(); ++k) {
    std::size_t const p = aligned[k - 1].second, q = aligned[k].second;
    reg_type const n = std::min(t[p].bit_count_, t[q].bit_count_);
    if ((aligned[k - 1].first >> (bits_per_word - n)) == (aligned[k].first >> (bits_per_word - n)))
      rejectRow(q, t[q],
                "the codes are not prefix-free (this code and the code of a shorter or "
                "equal row share their leading bits)");
  }
}

}  // namespace

// The fast packing loop keeps the stream's next bits in a 64-bit word and
// writes it out after every two codes as 8 little-endian bytes, moving on by
// the whole bytes it holds. Fewer than 8 bits stay behind, so two codes of
// pair_bits bits always fit.
namespace {

constexpr unsigned pair_bits = 28;
// Bytes of the buffer that the loop leaves to the accumulator: a store of 8
// bytes that moves on by at most 7 then always lies within the buffer, and
// the stream ends before the buffer's last bit.
constexpr std::size_t spare_bytes = 16;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool little_endian = true;
#else
constexpr bool little_endian = false;
#endif

}  // namespace

Encoder::Encoder(SymTable const& syms, bool use_diffs) : syms_(syms), use_diffs_(use_diffs) {
  checkRows(syms_);
  checkPrefixFree(syms_);
  reverseCodes(syms_);
  bool const short_codes = std::all_of(
      syms_.begin(), syms_.end(), [](SymCode const& row) { return row.bit_count_ <= pair_bits; });
  if (!little_endian || !short_codes || syms_.empty()) return;
  codes_.reserve(syms_.size());
  lengths_.reserve(syms_.size());
  for (auto const& row : syms_) {
    codes_.push_back(static_cast<uint32_t>(row.code_));
    lengths_.push_back(static_cast<uint8_t>(row.bit_count_));
  }
  std::size_t below = 1;  // the largest power of two within the rows, at most 65536
  while (below < 65536 && 2 * below <= syms_.size()) below *= 2;
  beyond_rows_ = static_cast<adc_type>(~(below - 1));
}

namespace {

#if defined(__GNUC__)
#define TARN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TARN_ALWAYS_INLINE inline
#endif

// What the packing loop reads of the encoder: row k's code and length, and
// the bits that no sample with a row has (see beyond_rows_).
struct PackTables {
  uint32_t const* codes;
  uint8_t const* lengths;
  adc_type beyond;
};

// The loop of packPairs over the buffer's bytes [first, first + bytes).
// Precondition: bytes >= spare_bytes.
template <bool Diffs, bool Checked>
TARN_ALWAYS_INLINE adc_type const* packLoop(PackTables const t, adc_type const* beg,
                                            adc_type const* end, unsigned char* const first,
                                            std::size_t bytes, reg_type& written, adc_type& prev) {
  unsigned char* const last = first + (bytes - spare_bytes);
  unsigned char* next = first;
  // Local copies: the stores through next could alias the tables and prev.
  uint32_t const* const codes = t.codes;
  uint8_t const* const lengths = t.lengths;
  adc_type const beyond = t.beyond;
  adc_type last_sample = prev;
  reg_type bits = 0;  // the stream from byte next on
  unsigned held = 0;  // stream bits in bits
  adc_type const* p = beg;
  // Codes the pair at p and moves p on, unless a sample may have no row.
  auto putPair = [&]() {
    adc_type const s0 = Diffs ? static_cast<adc_type>(p[0] - last_sample) : p[0];
    adc_type const s1 = Diffs ? static_cast<adc_type>(p[1] - p[0]) : p[1];
    if (Checked && ((s0 | s1) & beyond) != 0) return false;
    unsigned const n0 = lengths[s0];
    // The two codes as one, put in with one shift.
    reg_type const pair = codes[s0] | (reg_type{codes[s1]} << n0);
    bits |= pair << held;
    held += n0 + lengths[s1];
    std::memcpy(next, &bits, sizeof bits);
    next += held / 8;
    bits >>= held & ~7u;
    held %= 8;
    last_sample = p[1];
    p += 2;
    return true;
  };
  for (;;) {
    // Pairs that fit for sure: each moves next on by at most 7 bytes.
    std::size_t const pairs =
        next > last ? 0 : std::min<std::size_t>((end - p) / 2, (last - next) / 7 + 1);
    if (pairs == 0) break;
    adc_type const* const stop = p + 2 * pairs;
    while (stop - p >= 4 && putPair() && putPair()) {
    }
    if (stop - p == 2) putPair();
    if (p != stop) break;
  }
  prev = last_sample;
  written = static_cast<reg_type>(next - first) * 8 + held;
  return p;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define TARN_PACK_BMI2 1
// The same loop built for processors with BMI2, whose shifts take their count
// from any register: fewer moves per pair, measured about a tenth faster.
template <bool Diffs, bool Checked>
__attribute__((target("bmi2"))) adc_type const* packLoopBmi2(
    PackTables const t, adc_type const* beg, adc_type const* end, unsigned char* first,
    std::size_t bytes, reg_type& written, adc_type& prev) {
  return packLoop<Diffs, Checked>(t, beg, end, first, bytes, written, prev);
}

bool hasBmi2() {
  static bool const yes = __builtin_cpu_supports("bmi2");
  return yes;
}
#endif

}  // namespace

template <bool Diffs, bool Checked>
adc_type const* Encoder::packPairs(adc_type const* beg, adc_type const* end, DataVec& out,
                                   reg_type& written, adc_type& prev) const {
  std::size_t const bytes = out.size() * sizeof(reg_type);
  if (codes_.empty() || bytes < spare_bytes) return beg;
  PackTables const t{codes_.data(), lengths_.data(), beyond_rows_};
  unsigned char* const first = reinterpret_cast<unsigned char*>(out.data());
#if defined(TARN_PACK_BMI2)
  if (hasBmi2()) return packLoopBmi2<Diffs, Checked>(t, beg, end, first, bytes, written, prev);
#endif
  return packLoop<Diffs, Checked>(t, beg, end, first, bytes, written, prev);
}

reg_type Encoder::operator()(adc_type const* beg, adc_type const* end, DataVec& out) const {
  adc_type prev = 0;
  reg_type written = 0;
  bool const checked = beyond_rows_ != 0;
  adc_type const* p = use_diffs_ ? checked ? packPairs<true, true>(beg, end, out, written, prev)
                                           : packPairs<true, false>(beg, end, out, written, prev)
                      : checked ? packPairs<false, true>(beg, end, out, written, prev)
                                 : packPairs<false, false>(beg, end, out, written, prev);
  // Zeroes the rest of the buffer (all of it when nothing was packed), so
  // that it is written once rather than zeroed first and then written.
  Accum acc(out, syms_, written);
  // With differences the first sample is coded against 0, that is as itself.
  for (; p != end; ++p) {
    acc.put(use_diffs_ ? static_cast<adc_type>(*p - prev) : *p);
    prev = *p;
  }
  return acc.totalBits();
}

reg_type Encoder::operator()(ADCCountVec const& in, DataVec& out) const {
  return (*this)(in.data(), in.data() + in.size(), out);
}

namespace {

void putRun(Accum& acc, reg_type run, std::ptrdiff_t sample) {
  if (run > max_run)
    throw cet::exception("CompressionRunLength")
        << "A run of " << run << " one bits (ending in sample " << sample
        << ") is longer than the longest codable run, " << max_run;
  acc.put(static_cast<adc_type>(run));
}

}  // namespace

reg_type rleAndCompress(std::size_t bits, adc_type const* in_start, adc_type const* in_end,
                        DataVec& out, SymTable const& syms) {
  if (bits < 1 || bits > 16)
    throw cet::exception("CompressionArgument")
        << "rleAndCompress: the number of bits per sample must be 1 to 16, not " << bits;
  Accum acc(out, syms);
  reg_type run = 0;
  for (adc_type const* p = in_start; p != in_end; ++p) {
    adc_type const s = *p;
    for (std::size_t b = 0; b < bits; ++b) {
      if ((s >> b) & 1u) {
        ++run;
      } else {
        putRun(acc, run, p - in_start);
        run = 0;
      }
    }
  }
  if (run != 0) putRun(acc, run, (in_end - in_start) - 1);
  return acc.totalBits();
}

reg_type rleAndCompress(std::size_t bits, ADCCountVec const& in, DataVec& out,
                        SymTable const& syms) {
  return rleAndCompress(bits, in.data(), in.data() + in.size(), out, syms);
}

}  // namespace tarn
