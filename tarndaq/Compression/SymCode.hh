// SymCode: one row of a prefix-code table (symbol, code bits, code length).
// The code bits are right-aligned; whether they are in table form (first bit
// sent is the most significant) or wire form (first bit sent is bit 0) is
// stated by every function that takes or gives a table.
#ifndef tarndaq_Compression_SymCode_hh
#define tarndaq_Compression_SymCode_hh

#include <cstdint>
#include <istream>
#include <ostream>

struct SymCode {
  typedef uint64_t data_type;

  SymCode() = default;
  SymCode(data_type sym, data_type code, data_type bit_count)
      : sym_(sym), code_(code), bit_count_(bit_count) {}

  // Writes "symbol code bit_count" as unsigned decimals, no line end.
  void print(std::ostream& os) const { os << sym_ << " " << code_ << " " << bit_count_; }

  data_type sym_ = 0;
  data_type code_ = 0;
  data_type bit_count_ = 0;
};

inline bool operator==(SymCode const& a, SymCode const& b) {
  return a.sym_ == b.sym_ && a.code_ == b.code_ && a.bit_count_ == b.bit_count_;
}
inline bool operator!=(SymCode const& a, SymCode const& b) {
  return !(a == b);
}

inline std::ostream& operator<<(std::ostream& os, SymCode const& s) {
  s.print(os);
  return os;
}

// Reads three whitespace-separated unsigned decimals, each only while the
// stream is still good.
inline std::istream& operator>>(std::istream& is, SymCode& s) {
  if (is.good()) is >> s.sym_;
  if (is.good()) is >> s.code_;
  if (is.good()) is >> s.bit_count_;
  return is;
}

#endif
