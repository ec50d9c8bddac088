// CRC-32 in two ways, giving the same values: a table-driven loop, eight
// bytes per step (slicing by eight), for every processor; and on x86-64
// processors with carry-less multiplication (PCLMULQDQ), a loop that folds
// 64 bytes per step with it into four 128-bit remainders, about five times
// faster (the checksum was a sixth of the time of writing a data file). The
// folded remainder and the last bytes are finished by the table loop.
#include "art/Framework/IO/Root/Checksum.h"

#include <array>

#if defined(__GNUC__) && defined(__x86_64__)
#define TARN_CRC_FOLD 1
#include <immintrin.h>
#endif

namespace art {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables makeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t s = 1; s < 8; ++s)
    for (std::size_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
  return t;
}

Tables const& tables() {
  static Tables const t = makeTables();
  return t;
}

// The CRC register c (not inverted) after the size bytes at p.
std::uint32_t update(std::uint32_t c, unsigned char const* p, std::size_t size) {
  Tables const& t = tables();
  for (; size >= 8; size -= 8, p += 8) {
    std::uint32_t const lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                  std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; size > 0; --size, ++p) c = (c >> 8) ^ t[0][(c ^ *p) & 0xFFu];
  return c;
}

#if defined(TARN_CRC_FOLD)
// Bytes folded at a time, and the least worth folding.
constexpr std::size_t kFoldStride = 64;
constexpr std::size_t kFoldMin = 256;

// x^n modulo the polynomial (0x104C11DB7), bit-reflected and shifted left by
// one (the carry-less product of two reflected values is one bit short).
// Folding a 128-bit remainder d bits forward multiplies its low half by the
// constant of x^(d+32) and its high half by that of x^(d-32).
constexpr long long foldConstant(int n) {
  std::uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if ((r >> 32) & 1) r ^= 0x104C11DB7u;
  }
  std::uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if ((r >> i) & 1) reflected |= std::uint64_t{1} << (31 - i);
  return static_cast<long long>(reflected << 1);
}
constexpr long long kFold512Lo = foldConstant(512 + 32), kFold512Hi = foldConstant(512 - 32);
constexpr long long kFold128Lo = foldConstant(128 + 32), kFold128Hi = foldConstant(128 - 32);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  __m128i const lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i const hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(unsigned char const* p) {
  return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
}

// The CRC-32 of size >= kFoldMin bytes: four remainders folded forward 64
// bytes at a time, then into one, which stands, with the bytes not folded,
// for the whole input (the initial register is xored into the first bytes).
__attribute__((target("pclmul,sse2"))) std::uint32_t crc32Fold(unsigned char const* p,
                                                               std::size_t size) {
  __m128i const k512 = _mm_set_epi64x(kFold512Hi, kFold512Lo);
  __m128i const k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(-1));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  for (p += kFoldStride, size -= kFoldStride; size >= kFoldStride;
       p += kFoldStride, size -= kFoldStride) {
    x0 = fold(x0, k512, load(p));
    x1 = fold(x1, k512, load(p + 16));
    x2 = fold(x2, k512, load(p + 32));
    x3 = fold(x3, k512, load(p + 48));
  }
  __m128i x = fold(fold(fold(x0, k128, x1), k128, x2), k128, x3);
  for (; size >= 16; p += 16, size -= 16) x = fold(x, k128, load(p));
  alignas(16) unsigned char rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return update(update(0, rest, sizeof rest), p, size) ^ 0xFFFFFFFFu;
}

bool canFold() {
  static bool const yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return yes;
}
#endif

}  // namespace

std::uint32_t crc32Table(void const* data, std::size_t size) {
  return update(0xFFFFFFFFu, static_cast<unsigned char const*>(data), size) ^ 0xFFFFFFFFu;
}

std::uint32_t crc32(void const* data, std::size_t size) {
#if defined(TARN_CRC_FOLD)
  if (size >= kFoldMin && canFold())
    return crc32Fold(static_cast<unsigned char const*>(data), size);
#endif
  return crc32Table(data, size);
}

}  // namespace art
