/*
 * Converts between the colon-separated text of a tag and its three fields.
 */
#include "art/Utilities/InputTag.h"

#include "cetlib/exception.h"

#include <ostream>
#include <vector>

namespace art {

InputTag::InputTag(std::string const& s) {
  // Starting with one empty field gives even an empty text a label; each colon then opens another
  // field, so "a::p" gives "a", "" and "p".
  std::vector<std::string> fields(1);
  for (char c : s) {
    if (c == ':')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  if (fields.size() > 3)
    throw cet::exception("Configuration")
        << "input tag '" << s << "' has more than three fields (label:instance:process)";
  label_ = fields[0];
  if (fields.size() > 1) instance_ = fields[1];
  if (fields.size() > 2) process_ = fields[2];
}

InputTag::InputTag(char const* s) : InputTag(std::string(s ? s : "")) {}

InputTag::InputTag(std::string label, std::string instance, std::string process)
    : label_(std::move(label)), instance_(std::move(instance)), process_(std::move(process)) {}

std::string InputTag::encode() const {
  std::string out = label_;
  // An empty instance still needs its colon when a process follows: "a:p" would be parsed with p
  // as the instance.
  if (!instance_.empty() || !process_.empty()) out += ":" + instance_;
  if (!process_.empty()) out += ":" + process_;
  return out;
}

std::ostream& operator<<(std::ostream& os, InputTag const& tag) {
  return os << tag.encode();
}

}  // namespace art
