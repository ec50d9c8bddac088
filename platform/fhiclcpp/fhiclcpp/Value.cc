/*
 * Parses number atoms and implements the tree nodes that hold configuration data. parseNumber
 * strips the sign and, unless the rest spells infinity, hands it to the hex or decimal reader,
 * which fills a Number with a double and, for integers that fit in 64 bits, an exact magnitude.
 * Value's factories set the kind together with the fields that belong to it; table lookup,
 * replacement and removal scan the entries by name. Equality recurses through sequences and tables
 * and prefers exact integers to doubles.
 */
#include "fhiclcpp/Value.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace fhicl::detail {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accumulates digits (all valid in `base`) into mag; false on 64-bit overflow.
bool accumulate(std::string_view digits, unsigned base, std::uint64_t& mag) {
  constexpr auto top = std::numeric_limits<std::uint64_t>::max();
  mag = 0;
  for (char c : digits) {
    auto d = static_cast<std::uint64_t>(hexDigit(c));
    // Tests before multiplying, since the unsigned product would wrap silently. With base 10 and
    // mag 1844674407370955161, a digit 5 still passes and gives 2^64-1, while a 6 lowers the
    // quotient to 1844674407370955160 and fails.
    if (mag > (top - d) / base) return false;
    mag = mag * base + d;
  }
  return true;
}

NumberParse parseHex(std::string_view digits, Number& n) {
  if (digits.empty()) return NumberParse::notNumber;
  double real = 0;
  for (char c : digits) {
    int d = hexDigit(c);
    if (d < 0) return NumberParse::notNumber;
    real = real * 16 + d;
  }
  // The double summed digit by digit is used only when the magnitude overflows 64 bits; otherwise
  // a single conversion rounds once.
  n.exact = accumulate(digits, 16, n.magnitude);
  n.real = n.exact ? static_cast<double>(n.magnitude) : real;
  return NumberParse::ok;
}

// Whether a decimal float that does not fit a double is too large rather
// than too small: the decimal place of its first significant digit, moved by
// the exponent, is above the units (the limits lie hundreds of places away).
bool decimalOverflows(std::string_view mantissa, long exponent) {
  auto const point = static_cast<long>(std::min(mantissa.find('.'), mantissa.size()));
  for (std::size_t k = 0; k < mantissa.size(); ++k) {
    if (mantissa[k] == '.' || mantissa[k] == '0') continue;
    long const pos = static_cast<long>(k);
    long const place = pos < point ? point - pos - 1 : point - pos;
    // For "0.001" the point is at 1 and the digit 1 at 4, giving place -3; for "123" the place is
    // 2. An all-zero mantissa never gets here.
    return place + exponent > 0;
  }
  return false;
}

NumberParse parseDecimal(std::string_view s, Number& n) {
  std::size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::size_t const intEnd = i;
  bool fraction = false;
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    fraction = true;
    for (++i; i < s.size() && isDigit(s[i]); ++i) ++fracDigits;
  }
  if (intEnd + fracDigits == 0) return NumberParse::notNumber;
  std::size_t const mantissaEnd = i;
  long exponent = 0;
  bool hasExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    hasExponent = true;
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    std::size_t const expStart = i;
    // The cap keeps long from overflowing on a long run of digits, yet 100000 is still far beyond
    // a double's exponent range.
    for (; i < s.size() && isDigit(s[i]); ++i)
      exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
    if (i == expStart) return NumberParse::notNumber;
    if (negExp) exponent = -exponent;
  }
  if (i != s.size()) return NumberParse::notNumber;

  // Only plain digits get an exact magnitude: "1000" does, "1e3" has just the double 1000.
  if (!fraction && !hasExponent) n.exact = accumulate(s, 10, n.magnitude);
  auto const r = std::from_chars(s.data(), s.data() + s.size(), n.real);
  // from_chars reports too large and too small alike and leaves n.real untouched, so the two are
  // told apart here: 1e400 is refused, 1e-400 reads as zero.
  if (r.ec == std::errc::result_out_of_range) {
    std::string_view mantissa = s.substr(0, mantissaEnd);
    if (decimalOverflows(mantissa, exponent)) return NumberParse::outOfRange;
    n.real = 0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    return NumberParse::notNumber;
  }
  return NumberParse::ok;
}

}  // namespace

// Works on a local Number and copies it to out only on success, so a failed parse leaves out
// unchanged. A second sign, as in "+-5", is rejected because neither reader accepts one in front.
NumberParse parseNumber(std::string_view text, Number& out) {
  Number n;
  std::string_view s = text;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    n.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  NumberParse result = NumberParse::ok;
  if (s == "inf" || s == "infinity") {
    n.real = std::numeric_limits<double>::infinity();
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    result = parseHex(s.substr(2), n);
  } else {
    result = parseDecimal(s, n);
  }
  if (result != NumberParse::ok) return result;
  if (n.negative) n.real = -n.real;
  out = n;
  return NumberParse::ok;
}

Value Value::makeBool(bool b) {
  Value v;
  v.kind_ = Kind::boolean;
  v.bool_ = b;
  return v;
}

Value Value::makeString(std::string s) {
  Value v;
  v.kind_ = Kind::string;
  v.text_ = std::move(s);
  return v;
}

Value Value::makeNumber(std::string text, Number const& n) {
  Value v;
  v.kind_ = Kind::number;
  v.text_ = std::move(text);
  v.num_ = n;
  return v;
}

Value Value::makeSequence(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::sequence;
  v.items_ = std::move(items);
  return v;
}

Value Value::makeTable() {
  Value v;
  v.kind_ = Kind::table;
  return v;
}

Value* Value::member(std::string_view name) {
  for (auto& e : members_)
    if (e.name == name) return &e.value;
  return nullptr;
}

Value const* Value::member(std::string_view name) const {
  return const_cast<Value*>(this)->member(name);
}

void Value::setMember(std::string const& name, Value v) {
  // Overwriting in place keeps definition order and unique names; appending may reallocate, which
  // invalidates pointers obtained earlier from member().
  if (Value* old = member(name)) {
    *old = std::move(v);
  } else {
    members_.push_back(Entry{name, std::move(v)});
  }
}

bool Value::eraseMember(std::string_view name) {
  auto it = std::find_if(members_.begin(), members_.end(),
                         [&](Entry const& e) { return e.name == name; });
  if (it == members_.end()) return false;
  members_.erase(it);
  return true;
}

std::string Value::describe() const {
  switch (kind_) {
    case Kind::nil:
      return "nil";
    case Kind::boolean:
      return bool_ ? "the boolean true" : "the boolean false";
    case Kind::number:
      return "the number " + text_;
    case Kind::string:
      return "the string \"" + text_ + "\"";
    case Kind::sequence:
      return "a sequence";
    case Kind::table:
      return "a table";
  }
  return "a value";
}

namespace {

bool sameNumber(Number const& a, Number const& b) {
  // Two exact integers are compared by magnitude, since 2^53 and 2^53+1 share one double; 0 equals
  // -0. Otherwise the doubles decide, so 1 equals 1.0.
  if (a.exact && b.exact)
    return a.magnitude == b.magnitude && (a.negative == b.negative || a.magnitude == 0);
  return a.real == b.real;
}

bool sameTable(std::vector<Entry> const& a, std::vector<Entry> const& b, Value const& bTable) {
  // With equal sizes and unique names, finding every entry of a in b is enough; no reverse pass is
  // needed.
  if (a.size() != b.size()) return false;
  for (auto const& e : a) {
    Value const* other = bTable.member(e.name);
    if (!other || !(e.value == *other)) return false;
  }
  return true;
}

}  // namespace

bool operator==(Value const& a, Value const& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::nil:
      return true;
    case Value::Kind::boolean:
      return a.bool_ == b.bool_;
    case Value::Kind::number:
      return sameNumber(a.num_, b.num_);
    case Value::Kind::string:
      return a.text_ == b.text_;
    case Value::Kind::sequence:
      return a.items_ == b.items_;
    case Value::Kind::table:
      return sameTable(a.members_, b.members_, b);
  }
  return false;
}

}  // namespace fhicl::detail
