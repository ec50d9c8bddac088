#include "fhiclcpp/Value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <type_traits>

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

NumberParse parseComplex(std::string_view text, Number& re, Number& im) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return NumberParse::notNumber;
  std::string_view const inside = text.substr(1, text.size() - 2);
  std::size_t const comma = inside.find(',');
  if (comma == std::string_view::npos) return NumberParse::notNumber;
  Number r, i;
  NumberParse const a = parseNumber(inside.substr(0, comma), r);
  NumberParse const b = parseNumber(inside.substr(comma + 1), i);
  if (a == NumberParse::notNumber || b == NumberParse::notNumber) return NumberParse::notNumber;
  if (a != NumberParse::ok || b != NumberParse::ok) return NumberParse::outOfRange;
  re = r;
  im = i;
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

Value Value::makeComplex(std::string text) {
  Value v;
  v.kind_ = Kind::complex;
  v.text_ = std::move(text);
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

// The name index. A table with at least indexFrom members finds them by name
// through an open-addressing hash table of their positions in members_; a
// smaller one searches members_ in order, which is as fast at that size and
// takes no memory. Erasing from an indexed table leaves the entry behind with
// an empty name (no member has one) instead of moving every later member;
// once erased entries outnumber the members left, one pass removes them and
// rebuilds the index. Each operation thus costs constant time on average.
// The index takes 8 to 16 bytes for each entry it was last built for: the
// members, or after erasures as many as the table held before.
//
// The hash is keyed with a secret chosen at random once in each process:
// documents come from outside, and with a hash that anyone can compute, a
// document could choose names that all land in the same place and make each
// lookup walk all of them.

namespace {

constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// Tables with at least this many members keep an index.
constexpr std::size_t indexFrom = 16;

// A slot of the index: empty, erased (probing goes past it), or the position
// of a member plus one.
constexpr std::uint32_t emptySlot = 0;
constexpr std::uint32_t erasedSlot = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t maxMembers = erasedSlot - 1;

std::uint64_t rotl(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  }
};

// The n (at most 8) bytes at p as a little-endian word.
std::uint64_t littleEndian(char const* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i)
    m |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return m;
}

struct HashKey {
  std::uint64_t k0, k1;
};

HashKey randomKey() {
  try {
    std::random_device rd;
    auto word = [&rd] { return (std::uint64_t{rd()} << 32) ^ rd(); };
    return HashKey{word(), word()};
  } catch (std::exception const&) {
    // No random device: the clock and where this process placed its stack
    // are still unknown to whoever wrote the document.
    int here = 0;
    auto const now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return HashKey{now, reinterpret_cast<std::uintptr_t>(&here) ^ rotl(now, 29)};
  }
}

std::size_t home(std::string_view name, std::size_t mask) {
  static HashKey const key = randomKey();
  return static_cast<std::size_t>(sipHash24(name, key.k0, key.k1)) & mask;
}

// Puts position pos, whose member is called name, into the first free slot
// from its home; the index must have one.
void place(std::vector<std::uint32_t>& slots, std::size_t pos, std::string_view name) {
  std::size_t const mask = slots.size() - 1;
  std::size_t s = home(name, mask);
  while (slots[s] != emptySlot && slots[s] != erasedSlot) s = (s + 1) & mask;
  slots[s] = static_cast<std::uint32_t>(pos + 1);
}

// The number of slots for n entries: the smallest power of two that leaves
// the index at most half full, so that it is a quarter to half full when
// built for a table that has just outgrown its last one.
std::size_t slotsFor(std::size_t n) {
  std::size_t size = 32;
  while (size < 2 * n) size *= 2;
  return size;
}

}  // namespace

std::uint64_t sipHash24(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
  SipState s{k0 ^ 0x736f6d6570736575, k1 ^ 0x646f72616e646f6d, k0 ^ 0x6c7967656e657261,
             k1 ^ 0x7465646279746573};
  std::size_t const whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(littleEndian(bytes.data() + i, 8));
  s.absorb(littleEndian(bytes.data() + whole, bytes.size() - whole) |
           (std::uint64_t{bytes.size()} << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

class NameIndex {
 public:
  // A power of two of slots, at most half of them not empty.
  std::vector<std::uint32_t> slots;
  // The erased entries still in members_.
  std::size_t erased = 0;

  // The slot holding the member called name, or npos.
  std::size_t slotOf(std::string_view name, std::vector<Entry> const& members) const {
    std::size_t const mask = slots.size() - 1;
    for (std::size_t s = home(name, mask);; s = (s + 1) & mask) {
      std::uint32_t const slot = slots[s];
      if (slot == emptySlot) return npos;
      if (slot != erasedSlot && members[slot - 1].name == name) return s;
    }
  }

  // Fills the slots afresh with the members (erased entries left out).
  void fill(std::vector<Entry> const& members) {
    std::fill(slots.begin(), slots.end(), emptySlot);
    for (std::size_t i = 0; i < members.size(); ++i)
      if (!members[i].name.empty()) place(slots, i, members[i].name);
  }
};

NameIndexPtr::NameIndexPtr(NameIndexPtr const& other)
    : p_(other.p_ ? new NameIndex(*other.p_) : nullptr) {}

NameIndexPtr& NameIndexPtr::operator=(NameIndexPtr const& other) {
  if (this != &other) reset(other.p_ ? new NameIndex(*other.p_) : nullptr);
  return *this;
}

NameIndexPtr& NameIndexPtr::operator=(NameIndexPtr&& other) noexcept {
  if (this != &other) {
    reset(other.p_);
    other.p_ = nullptr;
  }
  return *this;
}

NameIndexPtr::~NameIndexPtr() {
  delete p_;
}

void NameIndexPtr::reset(NameIndex* p) noexcept {
  delete p_;
  p_ = p;
}

// Vectors of values move their elements when they grow only if moving
// cannot throw; copying instead would copy whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<Value>);
static_assert(std::is_nothrow_move_assignable_v<Value>);

// Copied whole, then moved in: a copy that failed half-way would leave the
// members and their index out of step.
Value& Value::operator=(Value const& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

std::size_t Value::erasedCount() const {
  return index_.get() ? index_.get()->erased : 0;
}

std::size_t Value::find(std::string_view name) const {
  if (NameIndex const* index = index_.get()) {
    std::size_t const s = index->slotOf(name, members_);
    return s == npos ? npos : index->slots[s] - 1;
  }
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (members_[i].name == name) return i;
  return npos;
}

Value* Value::member(std::string_view name) {
  std::size_t const pos = find(name);
  return pos == npos ? nullptr : &members_[pos].value;
}

Value const* Value::member(std::string_view name) const {
  return const_cast<Value*>(this)->member(name);
}

Value& Value::setMember(std::string const& name, Value v) {
  if (name.empty()) throw std::invalid_argument("a table member must have a name");
  std::size_t const pos = find(name);
  if (pos != npos) {
    members_[pos].value = std::move(v);
    return members_[pos].value;
  }
  append(name, std::move(v));
  return members_.back().value;
}

void Value::append(std::string const& name, Value v) {
  if (members_.size() >= maxMembers) throw std::length_error("too many members in one table");
  members_.push_back(Entry{name, std::move(v)});
  NameIndex* index = index_.get();
  if (index && 2 * members_.size() <= index->slots.size()) {
    place(index->slots, members_.size() - 1, members_.back().name);
  } else if (index || members_.size() >= indexFrom) {
    try {
      reindex();
    } catch (...) {
      members_.pop_back();
      throw;
    }
  }
}

void Value::reindex() {
  auto fresh = std::make_unique<NameIndex>();
  fresh->slots.resize(slotsFor(members_.size()));
  fresh->fill(members_);
  fresh->erased = erasedCount();
  index_.reset(fresh.release());
}

bool Value::eraseMember(std::string_view name) {
  NameIndex* index = index_.get();
  if (!index) {
    std::size_t const pos = find(name);
    if (pos == npos) return false;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
  }
  std::size_t const s = index->slotOf(name, members_);
  if (s == npos) return false;
  Entry& gone = members_[index->slots[s] - 1];
  index->slots[s] = erasedSlot;
  std::string().swap(gone.name);
  gone.value = Value();
  if (2 * ++index->erased > members_.size()) compact();
  return true;
}

void Value::dropErased() {
  members_.erase(std::remove_if(members_.begin(), members_.end(),
                                [](Entry const& e) { return e.name.empty(); }),
                 members_.end());
}

void Value::compact() {
  dropErased();
  if (members_.size() < indexFrom) {
    index_.reset(nullptr);
    return;
  }
  // The slots, sized for more members than are left, are reused as they are.
  index_.get()->erased = 0;
  index_.get()->fill(members_);
}

std::vector<Entry> Value::takeMembers() {
  if (erasedCount()) dropErased();
  index_.reset(nullptr);
  std::vector<Entry> out = std::move(members_);
  members_.clear();
  return out;
}

std::string Value::describe() const {
  switch (kind_) {
    case Kind::nil:
      return "nil";
    case Kind::boolean:
      return bool_ ? "the boolean true" : "the boolean false";
    case Kind::number:
      return "the number " + text_;
    case Kind::complex:
      return "the complex number " + text_;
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

// Both parts equal by value: "(1,0x2)" equals "(1.0,2)".
bool sameComplex(std::string const& a, std::string const& b) {
  Number ar, ai, br, bi;
  if (parseComplex(a, ar, ai) != NumberParse::ok || parseComplex(b, br, bi) != NumberParse::ok)
    return a == b;
  return sameNumber(ar, br) && sameNumber(ai, bi);
}

// Same members, in any order: as names are unique, b has a member of each
// name in a with an equal value, and no others.
bool sameTable(Value const& a, Value const& b) {
  if (a.members().size() != b.members().size()) return false;
  for (auto const& e : a.members()) {
    Value const* other = b.member(e.name);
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
    case Value::Kind::complex:
      return sameComplex(a.text_, b.text_);
    case Value::Kind::string:
      return a.text_ == b.text_;
    case Value::Kind::sequence:
      return a.items_ == b.items_;
    case Value::Kind::table:
      return sameTable(a, b);
  }
  return false;
}

}  // namespace fhicl::detail
