// Code words made by code functions, the exponential prefix code `pod`, and
// generateTable, which turns a code function into a whole wire-form table.
#ifndef tarndaq_Compression_Codes_hh
#define tarndaq_Compression_Codes_hh

#include "tarndaq/Compression/SymTable.hh"

#include <cstddef>
#include <cstdint>

namespace tarn {

typedef uint64_t code_type;

// One code word: value_ holds the code bits right-aligned (low half of the
// 64-bit word), length_ the number of bits (high half).
struct Code {
  Code() = default;
  Code(uint32_t value, uint32_t length) : value_(value), length_(length) {}
  uint32_t value() const { return value_; }
  uint32_t length() const { return length_; }

  uint32_t value_ = 0;
  uint32_t length_ = 0;
};

// n one bits above a terminating zero bit: 2^(n+1) - 2. Defined for 0 <= n <= 59.
code_type unary_code(long n);
// The b low bits set: 2^b - 1. Defined for 0 <= b <= 63.
code_type b_mask(long b);
// The exponential code of n (0 <= n < 65536): a single 1 bit for 0; otherwise
// value n << L and length 2L, L being the number of binary digits of n.
Code pod(code_type n);

// Replaces out with total rows, row i the code f(i) of symbol i, in wire form:
// each code is reversed over its length, then shifted left by length / 2.
template <class F>
void generateTable(F f, SymTable& out, std::size_t total) {
  out.clear();
  out.reserve(total);
  for (std::size_t i = 0; i < total; ++i) {
    Code const c = f(static_cast<code_type>(i));
    out.emplace_back(i, c.value_, c.length_);
  }
  reverseCodes(out);
  for (auto& row : out) row.code_ <<= row.bit_count_ / 2;
}

}  // namespace tarn

#endif
