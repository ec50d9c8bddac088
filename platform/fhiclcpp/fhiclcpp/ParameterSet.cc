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

// The member names asked for, in the order first asked. A table has few
// members, so a list is the cheapest record.
struct ParameterSet::ReadRecord {
  std::mutex mutex;
  std::vector<std::string> names;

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
    return names;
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
  if (record_) record_->mark(path.front().name);  // none only in a moved-from set
  return detail::findPath(table_, path);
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
  out.record_ = std::make_shared<ParameterSet::ReadRecord>();
  out.context_ = key;
}

Value encode(ParameterSet const& p, std::string const&) {
  return p.table_;
}

}  // namespace detail

}  // namespace fhicl
