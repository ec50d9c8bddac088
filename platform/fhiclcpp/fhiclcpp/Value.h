// fhicl::detail::Value: one node of a configuration tree, as the parser builds
// it and fhicl::ParameterSet stores it: nil, a boolean, a number, a string, a
// sequence of values or a table of named values. Values are plain copyable
// data; a table keeps its members in definition order with unique names.
#ifndef fhiclcpp_Value_h
#define fhiclcpp_Value_h

#include <cstdint>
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

struct Entry;

class Value {
 public:
  enum class Kind { nil, boolean, number, string, sequence, table };

  // A nil value.
  Value() = default;

  static Value makeBool(bool b);
  static Value makeString(std::string s);
  // A number with its written form; `text` must satisfy parseNumber (ok).
  static Value makeNumber(std::string text, Number const& n);
  static Value makeSequence(std::vector<Value> items);
  // An empty table.
  static Value makeTable();

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::nil; }
  bool isTable() const { return kind_ == Kind::table; }
  bool isSequence() const { return kind_ == Kind::sequence; }

  // The content of a string, or the written form of a number.
  std::string const& text() const { return text_; }
  // The boolean; meaningful for Kind::boolean only.
  bool boolean() const { return bool_; }
  // The number; meaningful for Kind::number only.
  Number const& number() const { return num_; }

  // Elements of a sequence (empty for other kinds).
  std::vector<Value>& items() { return items_; }
  std::vector<Value> const& items() const { return items_; }

  // Members of a table (empty for other kinds), in definition order.
  std::vector<Entry>& members() { return members_; }
  std::vector<Entry> const& members() const { return members_; }

  // The member called `name` of a table, or nullptr.
  Value* member(std::string_view name);
  Value const* member(std::string_view name) const;
  // Sets member `name` of a table; a member of that name keeps its place.
  void setMember(std::string const& name, Value v);
  // Removes member `name` of a table; false if there was none.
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
  std::vector<Entry> members_;
};

struct Entry {
  std::string name;
  Value value;
};

}  // namespace fhicl::detail

#endif
