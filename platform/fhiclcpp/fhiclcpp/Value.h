// fhicl::detail::Value: one node of a configuration tree, as the parser builds
// it and fhicl::ParameterSet stores it: nil, a boolean, a number, a complex
// number, a string, a sequence of values or a table of named values. Values are plain copyable
// data; a table keeps its members in definition order with unique names, and
// finds a member by name in constant time on average however many it has.
#ifndef fhiclcpp_Value_h
#define fhiclcpp_Value_h

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fhicl::detail {

// A number as written. `real` always holds its value; when the number is an
// integer literal whose magnitude fits in 64 bits, `exact` is set and
// `negative`/`magnitude` hold it without rounding.
struct Number {
  bool exact = false;
  bool negative = false;
  std::uint64_t magnitude = 0;
  double real = 0;
};

enum class NumberParse { ok, notNumber, outOfRange };

// Reads `text` as a whole number atom: an optional sign, then a decimal
// integer, a hex integer (0x...), a decimal with fraction and/or exponent, or
// inf/infinity. outOfRange: a float too large for a double.
NumberParse parseNumber(std::string_view text, Number& out);

// Reads `text` as a complex number written "(re,im)" without blanks, each
// part a number atom as parseNumber reads it; sets re and im only when the
// whole text is one (ok). outOfRange: a part too large for a double.
NumberParse parseComplex(std::string_view text, Number& re, Number& im);

// A keyed hash of `bytes` (SipHash-2-4 with the 128-bit key k0, k1). Never
// throws.
std::uint64_t sipHash24(std::string_view bytes, std::uint64_t k0, std::uint64_t k1);

struct Entry;
class Members;
class NameIndex;

// Owns the name index of a large table (see Value.cc); copying a table copies
// its index, which holds positions, not addresses. Copies throw
// std::bad_alloc; nothing else throws.
class NameIndexPtr {
 public:
  NameIndexPtr() noexcept = default;
  NameIndexPtr(NameIndexPtr const& other);
  NameIndexPtr(NameIndexPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  NameIndexPtr& operator=(NameIndexPtr const& other);
  NameIndexPtr& operator=(NameIndexPtr&& other) noexcept;
  ~NameIndexPtr();

  NameIndex* get() const { return p_; }
  // Takes ownership of p (nullptr: no index), deleting the index held.
  void reset(NameIndex* p) noexcept;

 private:
  NameIndex* p_ = nullptr;
};

class Value {
 public:
  enum class Kind { nil, boolean, number, complex, string, sequence, table };

  // A nil value.
  Value() = default;
  // Copies throw std::bad_alloc; an assignment that throws leaves the value
  // as it was. Moves never throw.
  Value(Value const& other) = default;
  Value(Value&& other) noexcept = default;
  Value& operator=(Value const& other);
  Value& operator=(Value&& other) noexcept = default;
  ~Value() = default;

  static Value makeBool(bool b);
  static Value makeString(std::string s);
  // A number with its written form; `text` must satisfy parseNumber (ok).
  static Value makeNumber(std::string text, Number const& n);
  // A complex number written "(re,im)"; `text` must satisfy parseComplex (ok).
  // Its parts are read again from the text when needed.
  static Value makeComplex(std::string text);
  static Value makeSequence(std::vector<Value> items);
  // An empty table.
  static Value makeTable();

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::nil; }
  bool isTable() const { return kind_ == Kind::table; }
  bool isSequence() const { return kind_ == Kind::sequence; }

  // The content of a string, or the written form of a number or a complex
  // number.
  std::string const& text() const { return text_; }
  // The boolean; meaningful for Kind::boolean only.
  bool boolean() const { return bool_; }
  // The number; meaningful for Kind::number only.
  Number const& number() const { return num_; }

  // Elements of a sequence (empty for other kinds).
  std::vector<Value>& items() { return items_; }
  std::vector<Value> const& items() const { return items_; }

  // Members of a table (none for other kinds), in definition order: a view
  // that stays valid until the table changes. Names and order change only
  // through setMember, eraseMember and takeMembers, which keep the names
  // unique and the name index in step; member() gives the values to change.
  // Never throws.
  Members members() const;
  // Moves the members out, in definition order, and leaves the table empty.
  // Never throws.
  std::vector<Entry> takeMembers();

  // The member called `name` of a table, or nullptr. Never throws.
  Value* member(std::string_view name);
  Value const* member(std::string_view name) const;
  // Sets member `name` of a table and returns the stored value: a member of
  // that name keeps its place, a new one goes last. Throws
  // std::invalid_argument for an empty name (no member is nameless),
  // std::length_error past four billion members, std::bad_alloc.
  Value& setMember(std::string const& name, Value v);
  // Removes member `name` of a table; false if there was none. Never throws.
  bool eraseMember(std::string_view name);

  // "the number 1.5", "the string \"x\"", "a table", ...: for error messages.
  std::string describe() const;

  // Same kind and same content; numbers compare by value, tables regardless
  // of member order.
  friend bool operator==(Value const& a, Value const& b);
  friend bool operator!=(Value const& a, Value const& b) { return !(a == b); }

 private:
  Kind kind_ = Kind::nil;
  bool bool_ = false;
  Number num_;
  std::string text_;
  std::vector<Value> items_;
  // The members in definition order. In a table with an index, an erased
  // member stays behind with an empty name until the table is compacted.
  std::vector<Entry> members_;
  // Present once a table has had 16 members, until erasures leave it fewer
  // (see Value.cc).
  NameIndexPtr index_;

  // The position in members_ of the member called name, or the largest
  // std::size_t.
  std::size_t find(std::string_view name) const;
  std::size_t erasedCount() const;
  // Adds a member of a name not yet taken, last.
  void append(std::string const& name, Value v);
  void reindex();
  void dropErased();
  void compact();
};

struct Entry {
  std::string name;
  Value value;
};

// The members of a table in definition order, skipping erased entries; made
// by Value::members(). Nothing here throws.
class Members {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry const*;
    using reference = Entry const&;

    // The first member at or after p, or end.
    iterator(Entry const* p, Entry const* end) : p_(p), end_(end) { skipErased(); }
    Entry const& operator*() const { return *p_; }
    Entry const* operator->() const { return p_; }
    iterator& operator++() {
      ++p_;
      skipErased();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(iterator a, iterator b) { return a.p_ == b.p_; }
    friend bool operator!=(iterator a, iterator b) { return a.p_ != b.p_; }

   private:
    void skipErased() {
      while (p_ != end_ && p_->name.empty()) ++p_;
    }
    Entry const* p_;
    Entry const* end_;
  };

  // The entries [first, last), of which `count` are members and the rest
  // erased.
  Members(Entry const* first, Entry const* last, std::size_t count)
      : first_(first), last_(last), count_(count) {}
  iterator begin() const { return iterator(first_, last_); }
  iterator end() const { return iterator(last_, last_); }
  // The number of members.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  Entry const* first_;
  Entry const* last_;
  std::size_t count_;
};

inline Members Value::members() const {
  Entry const* first = members_.data();
  return Members(first, first + members_.size(), members_.size() - erasedCount());
}

}  // namespace fhicl::detail

#endif
