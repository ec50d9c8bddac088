// Number parsing for the command-line tools. An argument that is not a
// number reads as 0.
#ifndef tarndaq_CompressionTools_ProgramArgs_hh
#define tarndaq_CompressionTools_ProgramArgs_hh

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tarn {

// The leading unsigned decimal integer of arg (after blanks and an optional
// '+'), saturating at the largest value; 0 when arg does not start with a
// digit, which includes negative numbers.
inline unsigned long long argToUnsigned(char const* arg) {
  if (arg == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*arg))) ++arg;
  if (*arg == '+') ++arg;
  if (!std::isdigit(static_cast<unsigned char>(*arg))) return 0;
  return std::strtoull(arg, nullptr, 10);
}

// The leading decimal floating-point number of arg; 0 when arg does not
// start with one (names such as "nan" or "inf" included) or when its value
// is not finite.
inline double argToDouble(char const* arg) {
  if (arg == nullptr) return 0.0;
  char const* p = arg;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') ++p;
  if (*p == '.') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0.0;
  double const v = std::strtod(arg, nullptr);
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace tarn

#endif
