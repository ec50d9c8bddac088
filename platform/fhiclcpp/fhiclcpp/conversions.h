// Conversions between configuration values and C++ types, used by
// fhicl::ParameterSet::get and put. decode() reads a value as the type of its
// output argument and throws fhicl::exception (type_mismatch) naming the key
// and the value when it cannot; encode() builds a value from a C++ object.
//
// Readable types: std::string, bool, every integer type (range-checked),
// float, double, std::complex<double>, std::complex<float>,
// fhicl::ParameterSet, and std::vector of any of these. Numbers and complex
// numbers read as strings give their written form; strings holding a number,
// a complex number or true/false may be read as numbers, complex numbers or
// booleans. A plain number reads as a complex number with imaginary part 0;
// a complex number never reads as a plain number.
#ifndef fhiclcpp_conversions_h
#define fhiclcpp_conversions_h

#include "fhiclcpp/Value.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace fhicl {
class ParameterSet;
}

namespace fhicl::detail {

void decode(Value const& v, std::string& out, std::string const& key);
void decode(Value const& v, bool& out, std::string const& key);
void decode(Value const& v, double& out, std::string const& key);
void decode(Value const& v, float& out, std::string const& key);
void decode(Value const& v, ParameterSet& out, std::string const& key);
void decode(Value const& v, std::complex<double>& out, std::string const& key);
void decode(Value const& v, std::complex<float>& out, std::string const& key);

// The integer held by v (a number, or a string holding one) if it lies in
// [lo, hi]; otherwise throws naming `type` ("int32", ...) and the key.
std::int64_t decodeSigned(Value const& v, std::int64_t lo, std::int64_t hi, char const* type,
                          std::string const& key);
std::uint64_t decodeUnsigned(Value const& v, std::uint64_t hi, char const* type,
                             std::string const& key);
// "int8" ... "uint64".
char const* integerTypeName(bool isSigned, std::size_t bytes);
// Throws the type error for a value read as a sequence that is not one.
[[noreturn]] void notSequence(Value const& v, std::string const& key);

template <class T>
std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>> decode(Value const& v, T& out,
                                                                           std::string const& key) {
  char const* type = integerTypeName(std::is_signed_v<T>, sizeof(T));
  if constexpr (std::is_signed_v<T>) {
    out = static_cast<T>(
        decodeSigned(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), type, key));
  } else {
    out = static_cast<T>(decodeUnsigned(v, std::numeric_limits<T>::max(), type, key));
  }
}

template <class T>
void decode(Value const& v, std::vector<T>& out, std::string const& key) {
  if (!v.isSequence()) notSequence(v, key);
  std::vector<T> result;
  result.reserve(v.items().size());
  for (std::size_t i = 0; i < v.items().size(); ++i) {
    T item{};
    decode(v.items()[i], item, key + '[' + std::to_string(i) + ']');
    result.push_back(std::move(item));
  }
  out = std::move(result);
}

// encode(x, key): the value of x; `key` only names the target in errors
// (a NaN cannot be stored: fhicl::exception cant_insert).
Value encode(std::string const& s, std::string const& key);
Value encode(char const* s, std::string const& key);
Value encode(bool b, std::string const& key);
Value encode(double d, std::string const& key);
Value encode(float f, std::string const& key);
Value encode(ParameterSet const& p, std::string const& key);
// Written "(re,im)", each part in its shortest exact form; NaN parts throw
// cant_insert as above.
Value encode(std::complex<double> const& c, std::string const& key);
Value encode(std::complex<float> const& c, std::string const& key);
// The integer (negative ? -magnitude : magnitude).
Value encodeInteger(bool negative, std::uint64_t magnitude);

template <class T>
std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, Value> encode(
    T i, std::string const&) {
  if constexpr (std::is_signed_v<T>) {
    bool const negative = i < 0;
    // Two's complement magnitude, exact also for the minimum value.
    std::uint64_t const mag =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
    return encodeInteger(negative, mag);
  } else {
    return encodeInteger(false, static_cast<std::uint64_t>(i));
  }
}

template <class T>
Value encode(std::vector<T> const& v, std::string const& key) {
  std::vector<Value> items;
  items.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    items.push_back(encode(static_cast<T const&>(v[i]), key + '[' + std::to_string(i) + ']'));
  return Value::makeSequence(std::move(items));
}

}  // namespace fhicl::detail

#endif
