/*
 * Converts configuration values to C++ scalars and back. Reading goes through a few shared helpers
 * that extract a number or complex parts, check the range and report failures through mismatch();
 * outputs are assigned only after the checks pass, so a failed read leaves them unchanged. Writing
 * goes through text: floating values are formatted first and then parsed again, which keeps the
 * stored number and its written form in agreement.
 */
#include "fhiclcpp/conversions.h"

#include "fhiclcpp/exception.h"

#include <charconv>
#include <cmath>

namespace fhicl::detail {

namespace {

// Never returns, so callers use their results after a failed test without an else branch. Reading
// 1.5 under key "a" as int32 gives: key "a": the number 1.5 cannot be read as int32 (not an
// integer).
[[noreturn]] void mismatch(Value const& v, char const* type, std::string const& key,
                           char const* why = nullptr) {
  fhicl::exception e(type_mismatch);
  e << "key \"" << key << "\": " << v.describe() << " cannot be read as " << type;
  if (why) e << " (" << why << ")";
  throw e;
}

// The number held by v, a number or a string written as one.
bool numberOf(Value const& v, Number& n) {
  if (v.kind() == Value::Kind::number) {
    n = v.number();
    return true;
  }
  return v.kind() == Value::Kind::string && parseNumber(v.text(), n) == NumberParse::ok;
}

// The number of v if it is an integer; throws otherwise.
Number integerOf(Value const& v, char const* type, std::string const& key) {
  // An exact number is an integer already. Otherwise the double decides: 1.5e3 passes as 1500,
  // while 1.5 and inf are refused. An integer literal too big for 64 bits also passes here and is
  // left to the caller's range check.
  Number n;
  if (!numberOf(v, n)) mismatch(v, type, key);
  if (!n.exact && (!std::isfinite(n.real) || std::trunc(n.real) != n.real))
    mismatch(v, type, key, "not an integer");
  return n;
}

// 2^63 and 2^64 as doubles: integral doubles at or beyond them do not fit.
constexpr double two63 = 9223372036854775808.0;
// The largest 64-bit integers have no exact double and would round up to these powers, so the
// checks below use >= against the powers themselves.
constexpr double two64 = 18446744073709551616.0;

}  // namespace

// The name follows the width and signedness, so different C++ types of equal size share one name
// in messages. Any size other than 1, 2 or 4 is named as 64-bit.
char const* integerTypeName(bool isSigned, std::size_t bytes) {
  switch (bytes) {
    case 1:
      return isSigned ? "int8" : "uint8";
    case 2:
      return isSigned ? "int16" : "uint16";
    case 4:
      return isSigned ? "int32" : "uint32";
    default:
      return isSigned ? "int64" : "uint64";
  }
}

std::int64_t decodeSigned(Value const& v, std::int64_t lo, std::int64_t hi, char const* type,
                          std::string const& key) {
  Number const n = integerOf(v, type, key);
  std::int64_t i = 0;
  if (n.exact) {
    constexpr std::uint64_t minMagnitude = std::uint64_t(1) << 63;
    // The negative side reaches one further than the positive: magnitude 2^63 is accepted with a
    // minus sign and refused without one. Subtracting from zero in unsigned arithmetic then gives
    // the bit pattern of the minimum without signed overflow.
    if (n.negative ? n.magnitude > minMagnitude : n.magnitude >= minMagnitude)
      mismatch(v, type, key, "out of range");
    i = n.negative ? static_cast<std::int64_t>(std::uint64_t(0) - n.magnitude)
                   : static_cast<std::int64_t>(n.magnitude);
  } else {
    // This must come before the cast, since converting a double outside the target's range is
    // undefined. -2^63 itself fits, 2^63 does not.
    if (n.real < -two63 || n.real >= two63) mismatch(v, type, key, "out of range");
    i = static_cast<std::int64_t>(n.real);
  }
  // Narrows from 64 bits to the requested type: 300 read as int8 gets this far and fails against
  // hi = 127.
  if (i < lo || i > hi) mismatch(v, type, key, "out of range");
  return i;
}

std::uint64_t decodeUnsigned(Value const& v, std::uint64_t hi, char const* type,
                             std::string const& key) {
  Number const n = integerOf(v, type, key);
  std::uint64_t u = 0;
  if (n.exact) {
    // Minus zero is accepted and reads as 0; any other negative integer is out of range.
    if (n.negative && n.magnitude != 0) mismatch(v, type, key, "out of range");
    u = n.magnitude;
  } else {
    if (n.real < 0 || n.real >= two64) mismatch(v, type, key, "out of range");
    u = static_cast<std::uint64_t>(n.real);
  }
  if (u > hi) mismatch(v, type, key, "out of range");
  return u;
}

void notSequence(Value const& v, std::string const& key) {
  mismatch(v, "a sequence", key);
}

// A number gives its text as written, so 0x1F reads as "0x1F", not "31". Nil, sequences and tables
// are refused.
void decode(Value const& v, std::string& out, std::string const& key) {
  switch (v.kind()) {
    case Value::Kind::string:
    case Value::Kind::number:
    case Value::Kind::complex:
      out = v.text();
      return;
    case Value::Kind::boolean:
      out = v.boolean() ? "true" : "false";
      return;
    default:
      mismatch(v, "a string", key);
  }
}

// Strings must match exactly: "True" and "1" are refused, as is the number 1.
void decode(Value const& v, bool& out, std::string const& key) {
  if (v.kind() == Value::Kind::boolean) {
    out = v.boolean();
  } else if (v.kind() == Value::Kind::string && (v.text() == "true" || v.text() == "false")) {
    out = v.text() == "true";
  } else {
    mismatch(v, "bool", key);
  }
}

void decode(Value const& v, double& out, std::string const& key) {
  Number n;
  if (!numberOf(v, n)) mismatch(v, "double", key);
  out = n.real;
}

void decode(Value const& v, float& out, std::string const& key) {
  Number n;
  if (!numberOf(v, n)) mismatch(v, "float", key);
  // Infinity is let through and stays infinite in a float; only finite values beyond the float
  // range are refused. Excess precision is rounded silently.
  if (std::isfinite(n.real) && std::fabs(n.real) > std::numeric_limits<float>::max())
    mismatch(v, "float", key, "out of range");
  out = static_cast<float>(n.real);
}

namespace {

// The parts of v: a complex number, a plain number (imaginary part 0), or a
// string holding either.
void complexOf(Value const& v, double& re, double& im, char const* type, std::string const& key) {
  Number r, i;
  bool const text = v.kind() == Value::Kind::complex || v.kind() == Value::Kind::string;
  // The complex form is tried first. A string such as "1.5" fails it and falls through to
  // numberOf(), giving (1.5, 0); a string that is neither form ends in mismatch().
  if (text && parseComplex(v.text(), r, i) == NumberParse::ok) {
    re = r.real;
    im = i.real;
  } else if (numberOf(v, r)) {
    re = r.real;
    im = 0;
  } else {
    mismatch(v, type, key);
  }
}

}  // namespace

void decode(Value const& v, std::complex<double>& out, std::string const& key) {
  double re = 0, im = 0;
  complexOf(v, re, im, "complex<double>", key);
  out = {re, im};
}

void decode(Value const& v, std::complex<float>& out, std::string const& key) {
  double re = 0, im = 0;
  complexOf(v, re, im, "complex<float>", key);
  // Each part is checked on its own by the same rule as a plain float, before either is narrowed.
  for (double part : {re, im})
    if (std::isfinite(part) && std::fabs(part) > std::numeric_limits<float>::max())
      mismatch(v, "complex<float>", key, "out of range");
  out = {static_cast<float>(re), static_cast<float>(im)};
}

Value encodeInteger(bool negative, std::uint64_t magnitude) {
  Number n;
  n.exact = true;
  // Zero never carries a sign, so the text is "0" and not "-0".
  n.negative = negative && magnitude != 0;
  n.magnitude = magnitude;
  // The double may be rounded for magnitudes above 2^53; the exact fields keep every digit.
  n.real = static_cast<double>(magnitude);
  if (n.negative) n.real = -n.real;
  return Value::makeNumber((n.negative ? "-" : "") + std::to_string(magnitude), n);
}

namespace {

// A floating value from its shortest exact text, so that the stored number is
// the one that reading its text back gives.
template <class F>
std::string floatingText(F f, std::string const& key) {
  // Tested before formatting because the number syntax has inf but no NaN, so its text could not
  // be read back.
  if (std::isnan(f))
    throw fhicl::exception(cant_insert) << "cannot set key \"" << key << "\" to NaN";
  char buf[64];
  // Without a precision argument, to_chars writes the shortest text that restores the same F,
  // which fits easily in 64 characters.
  auto const r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

// The number comes from the text, not from f: 0.1f is stored as "0.1" with the double 0.1, not the
// float's widened value. A whole value such as 3.0 becomes "3" and so is held as an exact integer.
template <class F>
Value encodeFloating(F f, std::string const& key) {
  std::string text = floatingText(f, key);
  Number n;
  parseNumber(text, n);
  return Value::makeNumber(std::move(text), n);
}

// A NaN in either part throws. The parts (1.5, -2) give the text "(1.5,-2)", without blanks as
// parseComplex requires.
template <class F>
Value encodeComplex(std::complex<F> const& c, std::string const& key) {
  return Value::makeComplex('(' + floatingText(c.real(), key) + ',' + floatingText(c.imag(), key) +
                            ')');
}

}  // namespace

Value encode(std::complex<double> const& c, std::string const& key) {
  return encodeComplex(c, key);
}
Value encode(std::complex<float> const& c, std::string const& key) {
  return encodeComplex(c, key);
}

Value encode(double d, std::string const& key) {
  return encodeFloating(d, key);
}
Value encode(float f, std::string const& key) {
  return encodeFloating(f, key);
}
Value encode(std::string const& s, std::string const&) {
  return Value::makeString(s);
}
// s must point to a null-terminated string, since it is converted to std::string here.
Value encode(char const* s, std::string const&) {
  return Value::makeString(s);
}
Value encode(bool b, std::string const&) {
  return Value::makeBool(b);
}

}  // namespace fhicl::detail
