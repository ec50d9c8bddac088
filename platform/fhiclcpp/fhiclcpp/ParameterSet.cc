/*
 * Puts lookups, changes and read tracking on top of a tree of detail::Value. A key is split by
 * parseKey, marked in the ReadRecord and then searched in table_, so it counts as asked for even
 * when nothing is found. The records form a tree beside the values: a nested set taken out with
 * get holds its own copy of the table but shares the child record, so its reads show up in the
 * paths reported by the outer set. Storing and erasing leave the records alone.
 */
#include "fhiclcpp/ParameterSet.h"

#include "fhiclcpp/FileLookup.h"
#include "fhiclcpp/KeyPath.h"
#include "fhiclcpp/Lexer.h"
#include "fhiclcpp/Parser.h"
#include "fhiclcpp/Writer.h"
#include "fhiclcpp/exception.h"

#include <algorithm>
#include <mutex>

namespace fhicl {

namespace {

detail::Value parse(detail::Lexer& lexer) {
  detail::Parser parser(lexer);
  return parser.parseDocument();
}

}  // namespace

// The member names asked for, in the order first asked, and the records of
// the member tables read through this set (get<ParameterSet>, or a dotted key
// such as "sub.x"), so that the members of a nested table nobody read can be
// reported too. A table has few members, so lists are the cheapest record.
struct ParameterSet::ReadRecord {
  // Guards the two lists of this record only; every child record has a mutex of its own.
  std::mutex mutex;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::shared_ptr<ReadRecord>>> children;

  void mark(std::string const& name) {
    std::lock_guard<std::mutex> lock(mutex);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  bool contains(std::string const& name) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(mutex);
    // Returns a copy made under the lock, so collectAsked can walk it while calling findChild,
    // which takes the same lock.
    return names;
  }
  // The record of member table `name`, made on first use; marks name.
  std::shared_ptr<ReadRecord> child(std::string const& name) {
    // Has to come before the lock below: mark takes the same mutex, which is not recursive.
    mark(name);
    // Search and insertion share one lock, so two threads asking for the same table get the same
    // record.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& c : children)
      if (c.first == name) return c.second;
    children.emplace_back(name, std::make_shared<ReadRecord>());
    return children.back().second;
  }
  // The record of member table `name`, or null when it was never read as one.
  std::shared_ptr<ReadRecord> findChild(std::string const& name) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& c : children)
      if (c.first == name) return c.second;
    return nullptr;
  }
};

ParameterSet::ParameterSet()
    : table_(detail::Value::makeTable()), record_(std::make_shared<ReadRecord>()) {}

ParameterSet ParameterSet::make(std::string const& text) {
  detail::Lexer lexer(text, "<string>", "", "");
  ParameterSet p;
  p.table_ = parse(lexer);
  return p;
}

ParameterSet ParameterSet::makeFromFile(std::string const& filename) {
  std::string const path = detail::findConfigFile(filename, "");
  detail::Lexer lexer(detail::readConfigFile(path), path, detail::canonicalPath(path),
                      detail::directoryOf(path));
  ParameterSet p;
  p.table_ = parse(lexer);
  return p;
}

detail::Value const* ParameterSet::lookup(std::string const& key) const {
  detail::KeyPath const path = detail::parseKey(key);
  // Marks before searching, so absent keys are recorded too. A malformed key has already thrown in
  // parseKey and marks nothing.
  if (record_) markPath(record_, path);  // none only in a moved-from set
  return detail::findPath(table_, path);
}

void ParameterSet::markPath(std::shared_ptr<ReadRecord> record, detail::KeyPath const& path) {
  // Descend through plain member names; a sequence index ends the record.
  std::size_t i = 0;
  // For "a.b.c" this goes through the records of a and b and marks c in the latter. For "d[1].x"
  // the second step is an index, so only d is marked. The path must not be empty.
  for (; i + 1 < path.size() && !path[i + 1].isIndex; ++i) record = record->child(path[i].name);
  record->mark(path[i].name);
}

void ParameterSet::adoptRecord(ParameterSet& nested, std::string const& key) const {
  if (!record_) return;
  detail::KeyPath const path = detail::parseKey(key);
  for (auto const& part : path)
    if (part.isIndex) return;  // tables inside sequences keep their own record
  std::shared_ptr<ReadRecord> record = record_;
  // Goes one step further than markPath, into the record of the last name as well. Sets taken out
  // twice under one key therefore share what they read.
  for (auto const& part : path) record = record->child(part.name);
  nested.record_ = record;
}

std::vector<std::string> ParameterSet::unread_paths() const {
  std::vector<std::string> out;
  if (record_) collectUnread(table_, *record_, "", out);
  return out;
}

void ParameterSet::collectUnread(detail::Value const& table, ReadRecord& record,
                                 std::string const& prefix, std::vector<std::string>& out) {
  for (auto const& e : table.members()) {
    // A member nobody asked for is reported by its own name, without listing what is below it.
    if (!record.contains(e.name)) {
      out.push_back(prefix + e.name);
      continue;
    }
    std::shared_ptr<ReadRecord> const child = record.findChild(e.name);
    // A member asked for, but never as a table, has no child record and counts as read whole. The
    // kind is checked because a child record can exist for a plain value: has_key("z.y") makes one
    // for z even when z is a number.
    if (child && e.value.isTable()) collectUnread(e.value, *child, prefix + e.name + ".", out);
  }
}

std::vector<std::string> ParameterSet::asked_paths() const {
  std::vector<std::string> out;
  if (record_) collectAsked(*record_, "", out);
  return out;
}

void ParameterSet::collectAsked(ReadRecord& record, std::string const& prefix,
                                std::vector<std::string>& out) {
  for (auto const& name : record.all()) {
    // A name goes out before those below it, giving "m", "m.k".
    out.push_back(prefix + name);
    if (auto const child = record.findChild(name)) collectAsked(*child, prefix + name + ".", out);
  }
}

void ParameterSet::missing(std::string const& key) const {
  throw fhicl::exception(cant_find) << "can't find key \"" << fullKey(key) << "\"";
}

std::string ParameterSet::fullKey(std::string const& key) const {
  return detail::joinKey(context_, key);
}

bool ParameterSet::has_key(std::string const& key) const {
  return lookup(key) != nullptr;
}

bool ParameterSet::is_empty() const {
  return table_.members().empty();
}

std::vector<std::string> ParameterSet::get_names() const {
  std::vector<std::string> names;
  for (auto const& e : table_.members()) {
    names.push_back(e.name);
    // Handing out the names counts as asking for every member; get_pset_names below marks nothing.
    if (record_) record_->mark(e.name);
  }
  return names;
}

std::vector<std::string> ParameterSet::unread_names() const {
  std::vector<std::string> names;
  for (auto const& e : table_.members())
    if (!record_ || !record_->contains(e.name)) names.push_back(e.name);
  return names;
}

std::vector<std::string> ParameterSet::asked_names() const {
  return record_ ? record_->all() : std::vector<std::string>{};
}

std::vector<std::string> ParameterSet::get_pset_names() const {
  std::vector<std::string> names;
  for (auto const& e : table_.members())
    if (e.value.isTable()) names.push_back(e.name);
  return names;
}

void ParameterSet::store(std::string const& key, detail::Value v, bool replace) {
  // The context goes along only so that errors can name the full key.
  detail::assignPath(table_, detail::parseKey(key), std::move(v), replace, context_);
}

bool ParameterSet::erase(std::string const& key) {
  return detail::erasePath(table_, detail::parseKey(key));
}

std::string ParameterSet::to_string() const {
  return detail::writeCompact(table_);
}

std::string ParameterSet::to_indented_string() const {
  return detail::writeIndented(table_);
}

namespace detail {

void decode(Value const& v, ParameterSet& out, std::string const& key) {
  if (!v.isTable())
    throw fhicl::exception(type_mismatch)
        << "key \"" << key << "\": " << v.describe() << " cannot be read as a table";
  out.table_ = v;
  // A fresh record for now: get calls adopt after decode, which swaps in the shared one for a
  // plain nested set. Sets read as elements of a vector keep this one.
  out.record_ = std::make_shared<ParameterSet::ReadRecord>();
  out.context_ = key;
}

Value encode(ParameterSet const& p, std::string const&) {
  // Only the table is stored; the record and context of p stay behind.
  return p.table_;
}

}  // namespace detail

}  // namespace fhicl
