// fhicl::detail::Lexer: splits configuration text into tokens, skipping
// blanks and comments (# and // to the end of the line) and following
// `#include "file"` lines into the named files, so that the parser sees one
// stream of tokens. A line whose first non-blank text is "#include" is
// always a directive: it must go on with a blank, a file name in double
// quotes and nothing else but blanks or a comment ("#include\"a.fcl\"" and
// "#includes" are errors; "# include" and an "#include" after other text on
// its line are comments). Every token carries its file,
// line, column and include chain for error messages.
#ifndef fhiclcpp_Lexer_h
#define fhiclcpp_Lexer_h

#include "fhiclcpp/exception.h"

#include <memory>
#include <string>
#include <vector>

namespace fhicl::detail {

// A piece of text being read: a file, or text given in code.
struct SourceInfo {
  std::string name;                            // path as found, or "<string>"
  std::shared_ptr<SourceInfo const> includer;  // null for the top-level text
  int includeLine = 0;                         // line of the #include in includer
};

struct Location {
  std::shared_ptr<SourceInfo const> source;
  int line = 0;
  int column = 0;

  // "file:line:col", followed by " (included from a.fcl:2, from job.fcl:1)".
  std::string describe() const;
};

// Throws fhicl::exception of kind e with "<message> at <location>".
[[noreturn]] void failAt(error e, Location const& where, std::string const& message);

enum class Tok {
  lbrace,
  rbrace,
  lbracket,
  rbracket,
  comma,
  colon,
  doubleColon,
  string,
  atom,
  complex,
  at,
  end
};

struct Token {
  Tok kind = Tok::end;
  // string: the content, escapes resolved; atom: its text (letters, digits
  // and _ . + -, with [n] indices glued on); complex: "(re,im)", the two
  // atoms in parentheses without the blanks around them; at: the word after
  // '@'.
  std::string text;
  Location where;
};

class Lexer {
 public:
  // Reads `text`, called `name` in messages. `canonical` is its real path
  // (empty for text given in code) and `dir` the directory in which its
  // includes are searched when FHICL_FILE_PATH is unset (empty for none).
  Lexer(std::string text, std::string name, std::string canonical, std::string dir);

  // The next token; Tok::end at the end of the top-level text. Throws
  // fhicl::exception (parse_error, or cant_find for a missing include) with
  // the location of the offending text.
  Token next();

 private:
  struct Frame {
    std::shared_ptr<SourceInfo const> info;
    std::string text;
    std::string canonical;
    std::string dir;
    std::size_t pos = 0;
    int line = 1;
    int column = 1;
  };

  Frame& top() { return frames_.back(); }
  bool atEnd() { return top().pos >= top().text.size(); }
  // The character `ahead` places on, or '\0' past the end.
  char peek(std::size_t ahead = 0);
  void advance();
  Location here();

  void skipBlanks();
  void skipToLineEnd();
  bool atLineStart();
  bool atIncludeDirective();
  void readInclude();
  void pushFile(std::string const& name, Location const& at);

  std::string readQuoted(char quote, Location const& start);
  Token readAtom(Location const& start);
  Token readAt(Location const& start);
  // "(re, im)" on one line, blanks allowed around the parts.
  Token readComplex(Location const& start);
  // The atom characters at the current place (possibly none).
  std::string readAtomChars();
  void skipSpaces();

  std::vector<Frame> frames_;
};

}  // namespace fhicl::detail

#endif
