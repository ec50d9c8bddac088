// fhicl::ParameterSet: a table of named configuration values, read from a
// configuration document or built in code, and read by the modules with
// get<T>(key). Keys are member names, dotted paths into nested tables
// ("physics.producers.huff") and may index sequences ("paths[1]").
//
// Reading a configuration:
//   fhicl::ParameterSet::make(text)           the document given as text
//   fhicl::ParameterSet::makeFromFile(name)   the file found as an #include
//                                              would be (see FileLookup.h);
//   fhicl::make_ParameterSet(name, pset)      the same, in make_ParameterSet.h.
//
// Every failure throws fhicl::exception: a missing key (cant_find), a value
// that cannot be read as the requested type (type_mismatch: also integers out
// of the type's range and non-integral numbers read as integers), a malformed
// key or document (parse_error), a put into a taken key (cant_insert). The
// message names the full key, including the path of this set within the
// document it was taken from.
//
// A set remembers which of its members were asked for (get, get_if_present,
// has_key, get_names: the first name of the key counts), so that a job can
// report the settings nobody read, most often misspelt keys. Copies share
// that record: a module that copies its set still marks what it reads. A set
// taken out of another (get<ParameterSet>) starts a record of its own. The
// record is guarded by a mutex, so concurrent reads stay safe.
#ifndef fhiclcpp_ParameterSet_h
#define fhiclcpp_ParameterSet_h

#include "fhiclcpp/KeyPath.h"
#include "fhiclcpp/Value.h"
#include "fhiclcpp/conversions.h"

#include <memory>
#include <string>
#include <vector>

namespace fhicl {

class ParameterSet {
 public:
  // An empty set.
  ParameterSet();

  // The set defined by configuration text; its #include lines are searched
  // on FHICL_FILE_PATH, or in the current directory when that is unset.
  // Throws fhicl::exception naming the place of the first error; parse_error
  // also for a document that nests values more than 200 deep or expands,
  // references copied, to more than 16 MiB (see Parser.h).
  static ParameterSet make(std::string const& text);
  // The set defined by the file `filename`, found on FHICL_FILE_PATH (or in
  // the current directory when that is unset; absolute names as they are).
  // Throws fhicl::exception as make() does; cant_find if there is no file.
  static ParameterSet makeFromFile(std::string const& filename);

  // The value at key read as T. Throws cant_find if absent, type_mismatch if
  // the value (nil included) cannot be read as T.
  template <class T>
  T get(std::string const& key) const {
    detail::Value const* v = lookup(key);
    if (!v) missing(key);
    T out{};
    detail::decode(*v, out, fullKey(key));
    adopt(out, key);
    return out;
  }

  // The value at key read as T, or defaultValue if the key is absent or nil.
  // A present value of the wrong type still throws type_mismatch.
  template <class T>
  T get(std::string const& key, T const& defaultValue) const {
    detail::Value const* v = lookup(key);
    if (!v || v->isNil()) return defaultValue;
    T out{};
    detail::decode(*v, out, fullKey(key));
    adopt(out, key);
    return out;
  }

  // Reads the value at key into `value` and returns true, or returns false
  // (value untouched) if the key is absent.
  template <class T>
  bool get_if_present(std::string const& key, T& value) const {
    detail::Value const* v = lookup(key);
    if (!v) return false;
    detail::decode(*v, value, fullKey(key));
    adopt(value, key);
    return true;
  }

  // Whether key names a value (nil included).
  bool has_key(std::string const& key) const;
  // Whether the set has no members.
  bool is_empty() const;
  // Names of the members, in definition order.
  std::vector<std::string> get_names() const;
  // Names of the members whose values are tables, in definition order.
  std::vector<std::string> get_pset_names() const;

  // Names of the members that no get, get_if_present, has_key or get_names
  // on this set (or a copy of it) has asked for yet, in definition order.
  // Throws nothing.
  std::vector<std::string> unread_names() const;
  // The names asked for, present or not (a get with a default of an absent
  // key counts), in the order first asked. Throws nothing.
  std::vector<std::string> asked_names() const;
  // The members nobody asked for as dotted paths, descending into the member
  // tables that were read as tables (get<ParameterSet>, or dotted keys such as
  // "sub.x"): "typo", "sub.typo". A table never read as one is reported by
  // its own name only. Throws nothing.
  std::vector<std::string> unread_paths() const;
  // Every name asked for, nested ones as dotted paths. Throws nothing.
  std::vector<std::string> asked_paths() const;

  // Stores value at key, creating missing tables on a dotted path; an index
  // equal to the length of its sequence appends ("range[2]" on a sequence of
  // two). Throws cant_insert if the key already holds a value or cannot be
  // reached (an index beyond the length included).
  template <class T>
  void put(std::string const& key, T const& value) {
    store(key, detail::encode(value, fullKey(key)), false);
  }
  // Stores value at key, replacing what was there.
  template <class T>
  void put_or_replace(std::string const& key, T const& value) {
    store(key, detail::encode(value, fullKey(key)), true);
  }
  // Removes the value at key; false if there was none.
  bool erase(std::string const& key);

  // The set as configuration text on one line: "a:1 b:{c:\"x\"}".
  std::string to_string() const;
  // The set as configuration text, one definition per line, nested values
  // indented; make() of this text gives an equal set.
  std::string to_indented_string() const;

  // Same names with equal values (member order does not matter).
  bool operator==(ParameterSet const& other) const { return table_ == other.table_; }
  bool operator!=(ParameterSet const& other) const { return !(*this == other); }

 private:
  friend void detail::decode(detail::Value const&, ParameterSet&, std::string const&);
  friend detail::Value detail::encode(ParameterSet const&, std::string const&);

  // The value at key, or nullptr; throws parse_error for a malformed key.
  detail::Value const* lookup(std::string const& key) const;
  [[noreturn]] void missing(std::string const& key) const;
  std::string fullKey(std::string const& key) const;
  void store(std::string const& key, detail::Value v, bool replace);

  struct ReadRecord;
  // A nested table read through this set shares the record kept for it here,
  // so that what its reader asks for counts (see unread_paths).
  template <class T>
  void adopt(T&, std::string const&) const {}
  void adopt(ParameterSet& nested, std::string const& key) const { adoptRecord(nested, key); }
  void adoptRecord(ParameterSet& nested, std::string const& key) const;
  static void markPath(std::shared_ptr<ReadRecord> record, detail::KeyPath const& path);
  static void collectUnread(detail::Value const& table, ReadRecord& record,
                            std::string const& prefix, std::vector<std::string>& out);
  static void collectAsked(ReadRecord& record, std::string const& prefix,
                           std::vector<std::string>& out);

  detail::Value table_;
  // Member names asked for; shared by copies.
  std::shared_ptr<ReadRecord> record_;
  // The key of this set in the document it was taken from, for messages only.
  std::string context_;
};

}  // namespace fhicl

#endif
