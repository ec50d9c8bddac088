/*
 * Reduces the different spellings of a C++ type name to one text that can serve as a lookup key.
 * Spaces are normalised first, then the inline namespace is removed, and last the template
 * arguments are rewritten from the inside out by mutual recursion between canonical and
 * canonicalTemplate. The later steps compare exact text, so they depend on the earlier ones having
 * run.
 */
#include "art/Utilities/TypeName.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace art {
namespace {

bool isIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Collapses whitespace: one space between two identifier characters (or
// after a '>' before an identifier, as in "A<B> const"), none elsewhere.
std::string normaliseSpaces(std::string const& s) {
  std::string out;
  bool pendingSpace = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // The space is only remembered here, since whether it stays depends on the next character:
      // "unsigned  long , int" becomes "unsigned long,int".
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !out.empty() && (isIdentChar(out.back()) || out.back() == '>') &&
        isIdentChar(c))
      out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

void replaceAll(std::string& s, std::string const& from, std::string const& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // cannot loop forever.
  for (std::size_t pos = s.find(from); pos != std::string::npos;
       pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

// Index of the '>' that closes the '<' at open, or npos.
std::size_t matchingClose(std::string const& s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '<') ++depth;
    if (s[i] == '>' && --depth == 0) return i;
  }
  return std::string::npos;
}

// Splits at the commas outside any brackets, so "int,std::pair<int,long>" gives two arguments, not
// three. Parentheses count too, for function types. An empty text gives one empty argument, which
// lets "A<>" come out unchanged.
std::vector<std::string> splitArgs(std::string const& s) {
  std::vector<std::string> args;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<' || s[i] == '(') ++depth;
    if (s[i] == '>' || s[i] == ')') --depth;
    if (s[i] == ',' && depth == 0) {
      args.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  args.push_back(s.substr(start));
  return args;
}

bool startsWith(std::string const& s, char const* prefix) {
  return s.rfind(prefix, 0) == 0;
}

bool hasDefaultArgs(std::string const& templ) {
  static char const* const names[] = {"std::vector",       "std::deque",    "std::list",
                                      "std::forward_list", "std::set",      "std::multiset",
                                      "std::map",          "std::multimap", "std::basic_string"};
  for (char const* n : names)
    if (templ == n) return true;
  return false;
}

// Drops the trailing default arguments of standard containers and strings.
void dropDefaults(std::string const& templ, std::vector<std::string>& args) {
  if (!hasDefaultArgs(templ)) return;
  // Works from the back and stops at the first argument that is not a default; the first argument
  // is always kept. For std::map<int,long,std::less<int>,std::allocator<...>> the allocator goes,
  // then the comparator, leaving int and long.
  while (args.size() > 1 &&
         (startsWith(args.back(), "std::allocator<") || startsWith(args.back(), "std::less<") ||
          startsWith(args.back(), "std::char_traits<")))
    args.pop_back();
}

std::string canonical(std::string const& s);

// s is "prefix<args>rest" with its first '<' at open.
std::string canonicalTemplate(std::string const& s, std::size_t open) {
  std::size_t const close = matchingClose(s, open);
  if (close == std::string::npos) return s;  // not a well-formed name: leave it alone
  std::string const templ = s.substr(0, open);
  std::vector<std::string> args = splitArgs(s.substr(open + 1, close - open - 1));
  // Arguments are made canonical before the defaults are dropped and before the test for "char"
  // below.
  for (auto& a : args) a = canonical(a);
  dropDefaults(templ, args);
  if (templ == "std::basic_string" && args.size() == 1 && args[0] == "char") {
    return "std::string" + canonical(s.substr(close + 1));
  }
  std::string out = templ + "<";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i];
  // The text after the closing bracket may hold further templates, as in "A<int>::B<long>", so it
  // gets the same treatment.
  return out + ">" + canonical(s.substr(close + 1));
}

// s has normalised spaces.
std::string canonical(std::string const& s) {
  std::size_t const open = s.find('<');
  if (open == std::string::npos) return s;
  return canonicalTemplate(s, open);
}

}  // namespace

std::string canonicalTypeName(std::string const& name) {
  std::string s = normaliseSpaces(name);
  // Must come before canonical, whose list of container names has only the plain std:: forms.
  replaceAll(s, "std::__cxx11::", "std::");
  return canonical(s);
}

std::string friendlyTypeName(std::type_info const& t) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the mangled name is returned as it is.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !demangled) return t.name();
  return canonicalTypeName(demangled.get());
}

}  // namespace art
