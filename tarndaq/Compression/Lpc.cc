// Fitted linear prediction: checking a predictor, and the residuals of
// records and their inverse.
#include "tarndaq/Compression/Lpc.hh"

#include "tarndaq/Compression/Predictor.hh"

#include "cetlib/exception.h"

#include <immintrin.h>

#include <cstring>

namespace tarn {

std::string lpcProblem(LpcPredictor const& p) {
  if (p.order() < 1 || p.order() > max_lpc_order)
    return "predictor order " + std::to_string(p.order()) + " is not 1 .. " +
           std::to_string(max_lpc_order);
  if (p.shift > max_lpc_shift)
    return "predictor shift " + std::to_string(p.shift) + " is above " +
           std::to_string(max_lpc_shift);
  for (unsigned i = 0; i < p.order(); ++i) {
    std::int64_t const q = p.coefficients[i];
    if (q > max_lpc_coefficient || q < -max_lpc_coefficient)
      return "predictor coefficient " + std::to_string(i + 1) + " (" + std::to_string(q) +
             ") is beyond +-2^20";
  }
  return {};
}

void checkLpc(LpcPredictor const& p) {
  std::string const problem = lpcProblem(p);
  if (!problem.empty()) throw cet::exception("CompressionArgument") << problem;
}

bool lpcFitsFast(LpcPredictor const& p) {
  std::int64_t sum = 0;
#pragma GCC unroll 16
  for (std::int32_t q : p.coefficients) sum += q < 0 ? -std::int64_t{q} : q;
  return sum <= lpc_fast_coefficient_sum;
}

namespace {

// The warm-up samples [0, min(n, order)): the first as its value, the others
// as differences.
void warmResiduals(adc_type const* s, std::size_t warm, adc_type* out) {
  adc_type prev = 0;
  for (std::size_t i = 0; i < warm; ++i) {
    adc_type const v = s[i];
    out[i] = static_cast<adc_type>(v - prev);
    prev = v;
  }
}

void warmSamples(adc_type* s, std::size_t warm) {
  for (std::size_t i = 1; i < warm; ++i) s[i] = static_cast<adc_type>(s[i] + s[i - 1]);
}

template <unsigned P>
void residualsOf(adc_type const* s, std::size_t n, adc_type* out, std::int32_t const* q,
                 unsigned shift) {
  std::size_t const warm = n < P ? n : P;
  // The samples are read before out is written, so out may be s.
  for (std::size_t i = n; i-- > warm;) {
    std::int64_t acc = 0;
    for (unsigned j = 0; j < P; ++j) acc += std::int64_t{q[j]} * s[i - 1 - j];
    out[i] = static_cast<adc_type>(std::int64_t{s[i]} - (acc >> shift));
  }
  warmResiduals(s, warm, out);
}

// The steady loop keeps the last P samples in registers: each sample waits
// for the multiply-adds of its predecessors only, never for a store.
template <unsigned P>
void samplesOf(adc_type* s, std::size_t n, std::int32_t const* q, unsigned shift) {
  std::size_t const warm = n < P ? n : P;
  warmSamples(s, warm);
  if (warm == n) return;
  std::int64_t c[P];
  std::int64_t h[P];  // h[j] = s[i - 1 - j]
  for (unsigned j = 0; j < P; ++j) {
    c[j] = q[j];
    h[j] = s[P - 1 - j];
  }
  for (std::size_t i = P; i < n; ++i) {
    // Oldest first, so that the newest sample's product is the last addition.
    std::int64_t acc = 0;
    for (unsigned j = P; j-- > 0;) acc += c[j] * h[j];
    std::int64_t const v = static_cast<adc_type>(s[i] + (acc >> shift));
    s[i] = static_cast<adc_type>(v);
    for (unsigned j = P - 1; j > 0; --j) h[j] = h[j - 1];
    h[0] = v;
  }
}

// ---- 32-bit vector kernels -----------------------------------------------
// When the coefficients' magnitudes sum to at most 2^15 - 1, every sum of
// products of 16-bit samples fits 32 bits and equals the 64-bit one, so eight
// of them go into one AVX2 register: along a record for the residuals, across
// eight records of equal length for the inverse (whose samples each wait for
// the previous one: eight independent records keep the multiplier busy).

using v8si = std::int32_t __attribute__((vector_size(32)));
using v8hu = std::uint16_t __attribute__((vector_size(16)));

constexpr std::size_t lanes = 8;

bool haveAvx2() {
  static bool const have = __builtin_cpu_supports("avx2");
  return have;
}

// Eight samples from `at` on, widened.
__attribute__((target("avx2"))) inline v8si load(adc_type const* at) {
  v8hu v;
  std::memcpy(&v, at, sizeof v);
  return __builtin_convertvector(v, v8si);
}

template <unsigned P>
__attribute__((target("avx2"))) void vectorResiduals(adc_type const* s, std::size_t n,
                                                     adc_type* out, std::int32_t const* q,
                                                     unsigned shift) {
  v8si c[P];
#pragma GCC unroll 16
  for (unsigned j = 0; j < P; ++j) c[j] = v8si{} + q[j];
  // From the end backwards: a block of eight reads only samples below its
  // end, which the blocks after it have not overwritten when out is s.
  std::size_t i = n;
  while (i >= P + lanes) {
    i -= lanes;
    v8si acc = v8si{};
#pragma GCC unroll 16
    for (unsigned j = 0; j < P; ++j) acc += c[j] * load(s + i - 1 - j);
    v8hu const r = __builtin_convertvector(load(s + i) - (acc >> static_cast<int>(shift)), v8hu);
    std::memcpy(out + i, &r, sizeof r);
  }
  for (; i-- > P;) {
    std::int32_t acc = 0;
#pragma GCC unroll 16
    for (unsigned j = 0; j < P; ++j) acc += q[j] * std::int32_t{s[i - 1 - j]};
    out[i] = static_cast<adc_type>(std::int32_t{s[i]} - (acc >> shift));
  }
}

// Transposes the 8 x 8 block of 16-bit samples held in r (row l: eight
// samples of record l), so that row t holds sample t of every record.
__attribute__((target("avx2"))) inline void transpose8(__m128i r[8]) {
  __m128i t[8], u[8];
#pragma GCC unroll 16
  for (int k = 0; k < 4; ++k) {
    t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
    t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
  }
#pragma GCC unroll 16
  for (int k = 0; k < 2; ++k)
#pragma GCC unroll 16
    for (int h = 0; h < 2; ++h) {
      u[4 * k + 2 * h] = _mm_unpacklo_epi32(t[4 * k + h], t[4 * k + h + 2]);
      u[4 * k + 2 * h + 1] = _mm_unpackhi_epi32(t[4 * k + h], t[4 * k + h + 2]);
    }
#pragma GCC unroll 16
  for (int k = 0; k < 4; ++k) {
    r[2 * k] = _mm_unpacklo_epi64(u[k], u[k + 4]);
    r[2 * k + 1] = _mm_unpackhi_epi64(u[k], u[k + 4]);
  }
}

// One sample of every record from its residual r and the last P samples h
// (h[0] the newest, moved on by one), oldest product first so that the
// newest sample's product is the last addition.
template <unsigned P>
__attribute__((target("avx2"), always_inline)) inline v8si laneStep(v8si const* c, v8si* h, v8si r,
                                                                    int shift) {
  v8si acc = c[P - 1] * h[P - 1];
#pragma GCC unroll 16
  for (unsigned j = P - 1; j > 0; --j) acc += c[j - 1] * h[j - 1];
  v8si const v = (r + (acc >> shift)) & 0xFFFF;
#pragma GCC unroll 16
  for (unsigned j = P - 1; j > 0; --j) h[j] = h[j - 1];
  h[0] = v;
  return v;
}

// The inverse over the eight records base + l * len (len > P), whose warm-up
// samples are already restored: eight samples of each record are loaded and
// transposed at a time, so that each step works on one sample of every
// record, and transposed back when stored; the rest of each record one
// sample at a time.
template <unsigned P>
__attribute__((target("avx2"))) void vectorSamples(adc_type* base, std::size_t len,
                                                   std::int32_t const* q, unsigned shift) {
  v8si c[P], h[P];
#pragma GCC unroll 16
  for (unsigned j = 0; j < P; ++j) {
    c[j] = v8si{} + q[j];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < lanes; ++l) h[j][l] = base[l * len + P - 1 - j];
  }
  int const k = static_cast<int>(shift);
  std::size_t i = P;
#pragma GCC unroll 16
  for (; i + lanes <= len; i += lanes) {
    __m128i rows[lanes];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < lanes; ++l)
      rows[l] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(base + l * len + i));
    transpose8(rows);
#pragma GCC unroll 16
    for (std::size_t t = 0; t < lanes; ++t) {
      v8si const v = laneStep<P>(c, h, reinterpret_cast<v8si>(_mm256_cvtepu16_epi32(rows[t])), k);
      __m256i const w = reinterpret_cast<__m256i>(v);
      rows[t] = _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    }
    transpose8(rows);
#pragma GCC unroll 16
    for (std::size_t l = 0; l < lanes; ++l)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(base + l * len + i), rows[l]);
  }
#pragma GCC unroll 16
  for (; i < len; ++i) {
    v8si r;
#pragma GCC unroll 16
    for (std::size_t l = 0; l < lanes; ++l) r[l] = base[l * len + i];
    v8si const v = laneStep<P>(c, h, r, k);
#pragma GCC unroll 16
    for (std::size_t l = 0; l < lanes; ++l) base[l * len + i] = static_cast<adc_type>(v[l]);
  }
}

template <template <unsigned> class F, class... Args>
void byOrder(unsigned order, Args&&... args) {
  switch (order) {
    case 1:
      F<1>::run(args...);
      break;
    case 2:
      F<2>::run(args...);
      break;
    case 3:
      F<3>::run(args...);
      break;
    case 4:
      F<4>::run(args...);
      break;
    case 5:
      F<5>::run(args...);
      break;
    case 6:
      F<6>::run(args...);
      break;
    case 7:
      F<7>::run(args...);
      break;
    default:
      F<8>::run(args...);
      break;
  }
}

template <unsigned P>
struct Residuals {
  static void run(adc_type const* s, std::size_t n, adc_type* out, LpcPredictor const& p) {
    if (n >= P + lanes && lpcFitsFast(p) && haveAvx2()) {
      vectorResiduals<P>(s, n, out, p.coefficients.data(), p.shift);
      warmResiduals(s, P, out);
    } else {
      residualsOf<P>(s, n, out, p.coefficients.data(), p.shift);
    }
  }
};

template <unsigned P>
struct LaneSamples {
  static void run(adc_type* base, std::size_t len, LpcPredictor const& p) {
    for (std::size_t l = 0; l < lanes; ++l) warmSamples(base + l * len, P);
    vectorSamples<P>(base, len, p.coefficients.data(), p.shift);
  }
};

template <unsigned P>
struct Samples {
  static void run(adc_type* s, std::size_t n, LpcPredictor const& p) {
    samplesOf<P>(s, n, p.coefficients.data(), p.shift);
  }
};

}  // namespace

void toLpcResiduals(adc_type const* beg, adc_type const* end, adc_type* out,
                    LpcPredictor const& p) {
  checkLpc(p);
  byOrder<Residuals>(p.order(), beg, static_cast<std::size_t>(end - beg), out, p);
}

void fromLpcResiduals(adc_type* beg, adc_type* end, LpcPredictor const& p) {
  checkLpc(p);
  byOrder<Samples>(p.order(), beg, static_cast<std::size_t>(end - beg), p);
}

void toLpcRecordResiduals(adc_type const* beg, adc_type const* end, adc_type* out,
                          LpcPredictor const& p, std::size_t record_length) {
  checkLpc(p);
  std::size_t const n = static_cast<std::size_t>(end - beg);
  for (std::size_t at = 0; at < n;) {
    std::size_t const len = recordLengthAt(at, n, record_length);
    byOrder<Residuals>(p.order(), beg + at, len, out + at, p);
    at += len;
  }
}

void fromLpcRecordResiduals(adc_type* beg, adc_type* end, LpcPredictor const& p,
                            std::size_t record_length) {
  checkLpc(p);
  std::size_t const n = static_cast<std::size_t>(end - beg);
  std::size_t at = 0;
  // Eight whole records at a time where the vector kernel can take them.
  if (record_length > p.order() && lpcFitsFast(p) && haveAvx2())
    for (; n - at >= lanes * record_length; at += lanes * record_length)
      byOrder<LaneSamples>(p.order(), beg + at, record_length, p);
  while (at < n) {
    std::size_t const len = recordLengthAt(at, n, record_length);
    byOrder<Samples>(p.order(), beg + at, len, p);
    at += len;
  }
}

}  // namespace tarn
