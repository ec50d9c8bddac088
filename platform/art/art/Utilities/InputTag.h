// art::InputTag: names a product by module label, instance name and
// (optionally) process name. Written as "label", "label:instance" or
// "label:instance:process"; an empty process name means "the most recent
// process that made such a product".
#ifndef art_Utilities_InputTag_h
#define art_Utilities_InputTag_h

#include <iosfwd>
#include <string>

namespace art {

class InputTag {
 public:
  InputTag() = default;
  // Parses "label[:instance[:process]]"; throws cet::exception "Configuration"
  // when the text has more than three fields.
  InputTag(std::string const& s);  // NOLINT: implicit, as labels are often given as text
  InputTag(char const* s);         // NOLINT
  InputTag(std::string label, std::string instance, std::string process = "");

  std::string const& label() const { return label_; }
  std::string const& instance() const { return instance_; }
  std::string const& process() const { return process_; }
  // "label:instance:process" with empty trailing fields left out.
  std::string encode() const;

  friend bool operator==(InputTag const& a, InputTag const& b) {
    return a.label_ == b.label_ && a.instance_ == b.instance_ && a.process_ == b.process_;
  }

 private:
  std::string label_;
  std::string instance_;
  std::string process_;
};

std::ostream& operator<<(std::ostream& os, InputTag const& tag);

}  // namespace art

#endif
