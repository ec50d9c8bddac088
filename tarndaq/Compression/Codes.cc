/*
 * Computes code words and masks by shifts alone, keeping no state.
 */
#include "tarndaq/Compression/Codes.hh"

namespace tarn {

code_type unary_code(long n) {
  return (code_type{1} << (n + 1)) - 2;
}

code_type b_mask(long b) {
  return (code_type{1} << b) - 1;
}

Code pod(code_type n) {
  if (n == 0) return Code(1, 1);
  uint32_t L = 0;
  for (code_type v = n; v != 0; v >>= 1) ++L;
  // For n = 5, L = 3 gives 40 (101000) in 6 bits; n below 65536 keeps L <= 16, so the cast loses
  // nothing.
  return Code(static_cast<uint32_t>(n << L), 2 * L);
}

}  // namespace tarn
