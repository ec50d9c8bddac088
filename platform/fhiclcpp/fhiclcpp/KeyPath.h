// Key paths into a configuration tree: "a.b[2].c" names member c of element 2
// of sequence b of table a. Used by ParameterSet lookups and puts, and by the
// parser for dotted overrides and references. Callers pass a table as root.
#ifndef fhiclcpp_KeyPath_h
#define fhiclcpp_KeyPath_h

#include "fhiclcpp/Value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fhicl::detail {

// One step of a path: a member name, or an index into a sequence.
struct KeyPart {
  std::string name;
  std::size_t index = 0;
  bool isIndex = false;
};
using KeyPath = std::vector<KeyPart>;

// Whether `s` is a valid member name: a letter or '_', then letters, digits, '_'.
bool isName(std::string_view s);

// Splits a key into its steps. The first step is a name; names are separated
// by '.', indices written as [n]. Throws fhicl::exception (parse_error)
// naming the key when it is malformed.
KeyPath parseKey(std::string_view key);

// The key text of the first n steps of path ("a.b[2]").
std::string keyString(KeyPath const& path, std::size_t n);
inline std::string keyString(KeyPath const& path) {
  return keyString(path, path.size());
}

// The value at path below the table root, or nullptr if any step is missing
// or crosses a value of the wrong kind.
Value const* findPath(Value const& root, KeyPath const& path);

// Stores v at path below the table root. Missing tables on the way are
// created; an index equal to the length of its sequence appends an element
// (a table when a name follows), an index beyond it is an error. With replace false, an
// existing value at path is an error. Throws fhicl::exception (cant_insert)
// naming the key (prefixed with `context` and '.' when not empty).
void assignPath(Value& root, KeyPath const& path, Value v, bool replace,
                std::string const& context = {});

// Removes the value at path (a member, or a sequence element); false if absent.
bool erasePath(Value& root, KeyPath const& path);

// "context.key", or key alone when context is empty; "context[1]" style keys
// are joined without the dot.
std::string joinKey(std::string const& context, std::string const& key);

}  // namespace fhicl::detail

#endif
