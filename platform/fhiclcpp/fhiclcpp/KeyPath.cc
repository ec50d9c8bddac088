/*
 * Turns key text such as a.b[2] into a list of name and index steps, and uses such lists to find,
 * assign or erase elements in a tree of values. Parsing settles the syntax first, so the walking
 * functions deal only with whether each step fits the value it meets. Lookup and erasure report a
 * missing element by a null pointer or false, while assignment throws and names the part of the
 * key that stopped it.
 */
#include "fhiclcpp/KeyPath.h"

#include "fhiclcpp/exception.h"

namespace fhicl::detail {

namespace {

bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9');
}

// Indices beyond this many digits cannot name an element of any real sequence.
constexpr std::size_t maxIndexDigits = 9;

[[noreturn]] void malformed(std::string_view key, char const* why) {
  throw fhicl::exception(parse_error) << "malformed key \"" << key << "\": " << why;
}

// Reads "[n]" at key[i]; returns the position after ']'.
std::size_t readIndex(std::string_view key, std::size_t i, KeyPart& part) {
  std::size_t j = i + 1;
  std::size_t const start = j;
  while (j < key.size() && key[j] >= '0' && key[j] <= '9') ++j;
  if (j == start || j >= key.size() || key[j] != ']') malformed(key, "an index must be [digits]");
  // At most nine digits also means that stoul below cannot overflow.
  if (j - start > maxIndexDigits) malformed(key, "index too large");
  part.isIndex = true;
  part.index = std::stoul(std::string(key.substr(start, j - start)));
  return j + 1;
}

// The first n steps of path are the part blamed in the message: for a.b[3] and n = 2 it names a.b,
// after the full key.
[[noreturn]] void cantInsert(std::string const& context, KeyPath const& path, std::size_t n,
                             std::string const& why) {
  throw fhicl::exception(cant_insert)
      << "cannot set key \"" << joinKey(context, keyString(path)) << "\": \""
      << joinKey(context, keyString(path, n)) << "\" " << why;
}

}  // namespace

bool isName(std::string_view s) {
  if (s.empty() || !isNameStart(s[0])) return false;
  for (char c : s)
    if (!isNameChar(c)) return false;
  return true;
}

KeyPath parseKey(std::string_view key) {
  KeyPath path;
  std::size_t i = 0;
  bool wantName = true;
  // The wantName condition gives the loop one more pass at the end of the text, so an empty key
  // and a trailing dot as in "a." are refused.
  while (i < key.size() || wantName) {
    if (wantName) {
      std::size_t j = i;
      while (j < key.size() && isNameChar(key[j])) ++j;
      // The scan above also takes leading digits, so isName is what refuses "1a" as well as an
      // empty name.
      if (!isName(key.substr(i, j - i))) malformed(key, "expected a name");
      path.push_back(KeyPart{std::string(key.substr(i, j - i)), 0, false});
      i = j;
      wantName = false;
    } else if (key[i] == '.') {
      ++i;
      wantName = true;
    } else if (key[i] == '[') {
      KeyPart part;
      i = readIndex(key, i, part);
      path.push_back(part);
    } else {
      malformed(key, "unexpected character");
    }
  }
  return path;
}

std::string keyString(KeyPath const& path, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < path.size(); ++i) {
    if (path[i].isIndex) {
      out += '[' + std::to_string(path[i].index) + ']';
    } else {
      if (!out.empty()) out += '.';
      out += path[i].name;
    }
  }
  return out;
}

std::string joinKey(std::string const& context, std::string const& key) {
  if (context.empty()) return key;
  // An index attaches without a dot: a and [0] give a[0], while a and b give a.b.
  if (key.empty() || key[0] == '[') return context + key;
  return context + '.' + key;
}

namespace {

// A step of the wrong kind, such as a name applied to a sequence, gives null just like a missing
// element.
Value const* step(Value const& v, KeyPart const& part) {
  if (part.isIndex) {
    if (!v.isSequence() || part.index >= v.items().size()) return nullptr;
    return &v.items()[part.index];
  }
  return v.isTable() ? v.member(part.name) : nullptr;
}

// The element that path[i], an index into `seq`, names for an assignment:
// an existing element, or a new one appended when the index equals the
// length (nil if it is the last step, a table if a name follows).
Value* elementFor(Value& seq, KeyPath const& path, std::size_t i, bool replace,
                  std::string const& context) {
  bool const last = i + 1 == path.size();
  if (!seq.isSequence()) cantInsert(context, path, i, "is not a sequence");
  std::vector<Value>& items = seq.items();
  std::size_t const index = path[i].index;
  // With 2 elements, index 2 appends and index 3 is refused, so a sequence never gets gaps.
  if (index > items.size())
    cantInsert(context, path, i + 1,
               "does not exist (\"" + joinKey(context, keyString(path, i)) + "\" has " +
                   std::to_string(items.size()) +
                   " elements; an index equal to the length appends one)");
  if (index == items.size()) {
    // Missing steps are created only as tables, so an index cannot follow an element that is not
    // there yet. The check comes before the append, leaving the sequence unchanged when it throws.
    if (!last && path[i + 1].isIndex) cantInsert(context, path, i + 1, "does not exist");
    items.push_back(last ? Value() : Value::makeTable());
  } else if (last && !replace) {
    cantInsert(context, path, i + 1, "is already defined");
  }
  // Taken after push_back, which may move the elements.
  return &items[index];
}

}  // namespace

Value const* findPath(Value const& root, KeyPath const& path) {
  Value const* v = &root;
  for (auto const& part : path) {
    v = step(*v, part);
    if (!v) return nullptr;
  }
  return v;
}

// Walks down from root, creating missing tables on the way, and stores v in the place it reaches.
// The replace flag matters only at the last step; an earlier value of the wrong kind is refused
// even when it is set. An empty path replaces root itself.
void assignPath(Value& root, KeyPath const& path, Value v, bool replace,
                std::string const& context) {
  Value* here = &root;
  for (std::size_t i = 0; i < path.size(); ++i) {
    KeyPart const& part = path[i];
    bool const last = i + 1 == path.size();
    if (part.isIndex) {
      here = elementFor(*here, path, i, replace, context);
    } else {
      if (!here->isTable()) cantInsert(context, path, i, "is not a table");
      Value* next = here->member(part.name);
      if (!next) {
        if (!last && path[i + 1].isIndex) cantInsert(context, path, i + 1, "does not exist");
        // The nil value is a placeholder that the final assignment overwrites.
        next = &here->setMember(part.name, last ? Value() : Value::makeTable());
      } else if (last && !replace) {
        cantInsert(context, path, i + 1, "is already defined");
      }
      here = next;
    }
  }
  *here = std::move(v);
}

bool erasePath(Value& root, KeyPath const& path) {
  if (path.empty()) return false;
  KeyPath parentPath(path.begin(), path.end() - 1);
  // root is not const here, so the cast only undoes the const that findPath adds. For a path of
  // one step the parent path is empty and the parent is root.
  Value* parent = const_cast<Value*>(findPath(root, parentPath));
  if (!parent) return false;
  KeyPart const& last = path.back();
  if (last.isIndex) {
    if (!parent->isSequence() || last.index >= parent->items().size()) return false;
    // Later elements move down by one, so after erasing a[0] the old a[1] is found as a[0].
    parent->items().erase(parent->items().begin() + static_cast<std::ptrdiff_t>(last.index));
    return true;
  }
  return parent->isTable() && parent->eraseMember(last.name);
}

}  // namespace fhicl::detail
