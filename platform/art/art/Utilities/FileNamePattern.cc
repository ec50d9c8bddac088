/*
 * Parses a file name pattern once into tokens, then uses them in both directions: to build a name
 * from numbers and to test whether a given name fits the pattern. The constructor splits the text
 * at its last '/', reduces the directory part to plain text and keeps tokens for the rest. The
 * padding in name() and the spellings fieldText() accepts describe the same format, so they must
 * change together.
 */
#include "art/Utilities/FileNamePattern.h"

#include "cetlib/exception.h"

#include <algorithm>
#include <cctype>

namespace art {
namespace {

bool isDigit(char c) {
  // The cast matters because std::isdigit is undefined for negative values, which bytes of
  // non-ASCII names can be where char is signed.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isField(char c) {
  return c == '#' || c == 'r' || c == 's';
}

// Whether digits (all decimal digits) is how a number is written in a field
// of this width: zero-padded to exactly `width` digits, or a longer number
// without leading zeros. The sequence number is never 0.
bool fieldText(std::string const& digits, unsigned width, char field) {
  bool const allZero = digits.find_first_not_of('0') == std::string::npos;
  if (field == '#' && allZero) return false;
  // With width 3, "007" and "1234" pass but "07" and "0123" do not. With width 0 this test never
  // holds for a non-empty run, so a lone "0" needs its own case below.
  if (digits.size() == width) return true;
  return digits.size() > width && (digits == "0" || digits[0] != '0');
}

}  // namespace

// text_ and key_ are set before any check because refuse() quotes both. For example,
// "out%%/r%03r_%#.dat" gives the directory "out%/" and five tokens: "r", r with width 3, "_", #
// with width 0, and ".dat".
FileNamePattern::FileNamePattern(std::string text, std::string key)
    : text_(std::move(text)), key_(std::move(key)) {
  if (text_.empty()) refuse("it is empty");
  std::size_t const slash = text_.rfind('/');
  std::string const dirPart = slash == std::string::npos ? "" : text_.substr(0, slash + 1);
  std::string const namePart = slash == std::string::npos ? text_ : text_.substr(slash + 1);
  if (namePart.empty()) refuse("it names a directory, not a file");
  for (Token const& t : parse(dirPart)) {
    if (t.field != 0)
      refuse(std::string("%") + t.field +
             " stands in the directory part; fields may stand in the file's own name only");
    directory_ += t.literal;
  }
  tokens_ = parse(namePart);
}

std::vector<FileNamePattern::Token> FileNamePattern::parse(std::string const& part) const {
  std::vector<Token> tokens;
  auto addText = [&tokens](std::string const& s) {
    // Neighbouring characters and "%%" share one literal token; a new one starts only at the
    // beginning or after a field.
    if (tokens.empty() || tokens.back().field != 0) tokens.push_back(Token{0, "", 0});
    tokens.back().literal += s;
  };
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') {
      addText(std::string(1, part[i]));
      continue;
    }
    std::size_t j = i + 1;
    while (j < part.size() && isDigit(part[j])) ++j;
    std::string const width = part.substr(i + 1, j - i - 1);
    if (j == part.size()) refuse("'" + part.substr(i) + "' at the end is not a field");
    std::string const sequence = part.substr(i, j - i + 1);
    if (part[j] == '%' && width.empty()) {
      addText("%");
    } else if (!isField(part[j])) {
      refuse("'" + sequence + "' is not a field (%#, %r, %s, %% with an optional width)");
    } else {
      std::size_t const digits = width.find_first_not_of('0');
      // Leading zeros do not count, so "%0006r" has width 6. Stopping at two significant digits
      // also keeps std::stoul below from overflowing on a long width.
      if (digits != std::string::npos && width.size() - digits > 2)
        refuse("the width of '" + sequence + "' is more than " + std::to_string(kMaxWidth));
      unsigned const w = width.empty() ? 0 : static_cast<unsigned>(std::stoul(width));
      if (w > kMaxWidth)
        refuse("the width of '" + sequence + "' is more than " + std::to_string(kMaxWidth));
      tokens.push_back(Token{part[j], "", w});
    }
    i = j;
  }
  return tokens;
}

void FileNamePattern::refuse(std::string const& why) const {
  throw cet::exception("Configuration")
      << key_ << ": the file name pattern '" << text_ << "' is not valid: " << why;
}

bool FileNamePattern::uses(char field) const {
  return std::any_of(tokens_.begin(), tokens_.end(),
                     [field](Token const& t) { return t.field == field; });
}

bool FileNamePattern::fixed() const {
  return !uses('#') && !uses('r') && !uses('s');
}

std::string FileNamePattern::name(Values const& v) const {
  std::string out = directory_;
  for (Token const& t : tokens_) {
    if (t.field == 0) {
      out += t.literal;
      continue;
    }
    std::uint64_t const n = t.field == '#' ? v.sequence : t.field == 'r' ? v.run : v.subRun;
    std::string const digits = std::to_string(n);
    // The guard keeps the unsigned subtraction from wrapping: with width 3, 7 becomes "007" and
    // 1234 stays as it is.
    if (digits.size() < t.width) out.append(t.width - digits.size(), '0');
    out += digits;
  }
  return out;
}

bool FileNamePattern::couldName(std::string const& fileName) const {
  return matchFrom(0, fileName, 0);
}

bool FileNamePattern::matchFrom(std::size_t token, std::string const& s, std::size_t pos) const {
  // pos never passes s.size(): a literal running beyond the end compares unequal, which stops the
  // recursion before pos moves.
  if (token == tokens_.size()) return pos == s.size();
  Token const& t = tokens_[token];
  if (t.field == 0)
    return s.compare(pos, t.literal.size(), t.literal) == 0 &&
           matchFrom(token + 1, s, pos + t.literal.size());
  // A field takes a run of digits; try every length, since the next token
  // may itself start with digits.
  std::size_t const longest = std::max<std::size_t>(t.width, kMaxWidth);
  for (std::size_t len = 1; len <= longest && pos + len <= s.size() && isDigit(s[pos + len - 1]);
       ++len)
    if (fieldText(s.substr(pos, len), t.width, t.field) && matchFrom(token + 1, s, pos + len))
      return true;
  return false;
}

}  // namespace art
