/*
 * Turns a stack of open texts into one stream of tokens. next() first drops blanks and comments,
 * then picks a reader by the first character it meets. An #include line pushes a frame for the
 * named file, and skipBlanks pops that frame once its text is used up, so reading goes on in the
 * includer behind the directive. The readers move only through peek and advance on the top frame,
 * which keeps line and column right. Errors go through failAt, which adds the place and the
 * include chain.
 */
#include "fhiclcpp/Lexer.h"

#include "fhiclcpp/FileLookup.h"

#include <cstdio>

namespace fhicl::detail {

namespace {

bool isAtomChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '+' || c == '-';
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string showChar(char c) {
  auto const u = static_cast<unsigned char>(c);
  // The range test needs the unsigned value: where char is signed, a byte such as 0xe9 would be
  // negative. Bytes outside printable ASCII are shown as "byte 0xe9", so messages stay readable.
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02x", u);
  return buf;
}

}  // namespace

std::string Location::describe() const {
  std::string out = (source ? source->name : std::string("<unknown>")) + ':' +
                    std::to_string(line) + ':' + std::to_string(column);
  char const* sep = " (included from ";
  for (auto s = source; s && s->includer; s = s->includer) {
    out += sep + s->includer->name + ':' + std::to_string(s->includeLine);
    sep = ", from ";
  }
  if (source && source->includer) out += ')';
  return out;
}

void failAt(error e, Location const& where, std::string const& message) {
  throw fhicl::exception(e) << message << " at " << where.describe();
}

Lexer::Lexer(std::string text, std::string name, std::string canonical, std::string dir) {
  auto info = std::make_shared<SourceInfo>();
  info->name = std::move(name);
  Frame f;
  f.info = std::move(info);
  f.text = std::move(text);
  f.canonical = std::move(canonical);
  f.dir = std::move(dir);
  frames_.push_back(std::move(f));
}

char Lexer::peek(std::size_t ahead) {
  Frame const& f = top();
  // Looks no further than the top frame, so a token cannot run on from an included file into its
  // includer. The '\0' given past the end is in no character class, which is what stops the
  // reading loops there.
  return f.pos + ahead < f.text.size() ? f.text[f.pos + ahead] : '\0';
}

void Lexer::advance() {
  Frame& f = top();
  // The index is not checked here: callers must have seen a character at this place first. Columns
  // count bytes, not displayed characters.
  if (f.text[f.pos++] == '\n') {
    ++f.line;
    f.column = 1;
  } else {
    ++f.column;
  }
}

Location Lexer::here() {
  return Location{top().info, top().line, top().column};
}

bool Lexer::atLineStart() {
  Frame const& f = top();
  for (std::size_t i = f.pos; i > 0; --i) {
    char const c = f.text[i - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

void Lexer::skipToLineEnd() {
  while (!atEnd() && peek() != '\n') advance();
}

// Every line whose first word is "#include" is a directive, whatever
// follows it, so that "#include\"x.fcl\"" or "#includes.fcl" is refused
// rather than read as a comment that silently includes nothing.
bool Lexer::atIncludeDirective() {
  // compare clips the eight characters to what is left of the text, so a '#' near the end just
  // compares unequal.
  return top().text.compare(top().pos, 8, "#include") == 0 && atLineStart();
}

void Lexer::skipBlanks() {
  // Each round first pops the included frames that are used up, several at once if includes end
  // together. The top-level frame is never popped, so top() stays valid and next() can go on
  // returning Tok::end.
  for (;;) {
    while (atEnd() && frames_.size() > 1) frames_.pop_back();
    if (atEnd()) return;
    char const c = peek();
    if (isBlank(c)) {
      advance();
    } else if (c == '#' && atIncludeDirective()) {
      // This branch has to come before the one for '#' comments, which would otherwise swallow the
      // directive as a comment.
      readInclude();
    } else if (c == '#' || (c == '/' && peek(1) == '/')) {
      skipToLineEnd();
    } else {
      return;
    }
  }
}

void Lexer::readInclude() {
  Location const at = here();
  // Steps over the eight characters of "#include", already matched by atIncludeDirective. The
  // place was taken before, so errors point at the '#'.
  for (int i = 0; i < 8; ++i) advance();
  if (peek() != ' ' && peek() != '\t')
    failAt(parse_error, at,
           "malformed #include: expected a blank, then a file name in double quotes, after "
           "#include");
  skipSpaces();
  if (peek() != '"')
    failAt(parse_error, at, "malformed #include: expected a file name in double quotes");
  Location const nameAt = here();
  advance();
  std::string const name = readQuoted('"', nameAt);
  while (peek() == ' ' || peek() == '\t' || peek() == '\r') advance();
  if (peek() == '#' || (peek() == '/' && peek(1) == '/')) skipToLineEnd();
  if (!atEnd() && peek() != '\n')
    failAt(parse_error, here(), "malformed #include: unexpected text after the file name");
  // Pushed last, when the rest of the line has been read from the includer: after the new frame is
  // popped, reading resumes at the newline behind the directive.
  pushFile(name, at);
}

void Lexer::pushFile(std::string const& name, Location const& at) {
  std::string path;
  std::string content;
  try {
    path = findConfigFile(name, top().dir);
    content = readConfigFile(path);
  } catch (fhicl::exception const& e) {
    // Keeps the category of the failure, so a file that is not found still arrives as cant_find,
    // and adds the place of the #include.
    failAt(e.categoryCode(), at, e.explain_self());
  }
  std::string const canonical = canonicalPath(path);
  // Only files still open are compared. A file may thus be included twice in a row, while a.fcl
  // including b.fcl including a.fcl is refused. Frames without a canonical path are passed over.
  for (auto const& f : frames_)
    if (!f.canonical.empty() && f.canonical == canonical)
      failAt(parse_error, at, "circular #include of \"" + name + "\"");
  auto info = std::make_shared<SourceInfo>();
  info->name = path;
  // Must be read before the push below, after which top() is the new frame itself.
  info->includer = top().info;
  info->includeLine = at.line;
  Frame f;
  f.info = std::move(info);
  f.text = std::move(content);
  f.canonical = canonical;
  f.dir = directoryOf(path);
  frames_.push_back(std::move(f));
}

// Reads the rest of a quoted string whose opening quote has been consumed.
std::string Lexer::readQuoted(char quote, Location const& start) {
  std::string out;
  for (;;) {
    // Strings cannot span lines. The error names the opening quote, since the place where the line
    // ends says little about which string was left open.
    if (atEnd() || peek() == '\n') failAt(parse_error, start, "unterminated string");
    char const c = peek();
    if (c == quote) {
      advance();
      return out;
    }
    // Between single quotes a backslash is an ordinary character, so '\n' there gives two
    // characters.
    if (c == '\\' && quote == '"') {
      Location const escAt = here();
      advance();
      // At the end of the text this is '\0', which falls to the default case and throws, so the
      // advance after the switch always has a character to pass.
      char const e = peek();
      switch (e) {
        case '"':
        case '\\':
        case '\'':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        default:
          failAt(parse_error, escAt, "unknown escape \\" + std::string(1, e) + " in string");
      }
      advance();
      continue;
    }
    out += c;
    advance();
  }
}

Token Lexer::readAtom(Location const& start) {
  Token t{Tok::atom, {}, start};
  // Alternates between atom characters and indices, so a.b[2].c comes out as one token: "a.b",
  // then "[2]", then ".c".
  for (;;) {
    while (isAtomChar(peek())) {
      t.text += peek();
      advance();
    }
    // An index glued to the atom, as in a.b[2]: only when "[digits]" follows.
    if (peek() != '[') return t;
    // n is the offset from '[' to the first character that is not a digit. For "[2]" it ends at 2,
    // and the loop below copies offsets 0 to 2. For "[]" or "[x]" it stays 1, and the bracket is
    // left for the next token.
    std::size_t n = 1;
    while (peek(n) >= '0' && peek(n) <= '9') ++n;
    if (n == 1 || peek(n) != ']') return t;
    for (std::size_t i = 0; i <= n; ++i) {
      t.text += peek();
      advance();
    }
  }
}

std::string Lexer::readAtomChars() {
  std::string out;
  while (isAtomChar(peek())) {
    out += peek();
    advance();
  }
  return out;
}

void Lexer::skipSpaces() {
  while (peek() == ' ' || peek() == '\t') advance();
}

Token Lexer::readComplex(Location const& start) {
  auto malformed = [&] {
    failAt(parse_error, start,
           "malformed complex number: expected (real, imaginary) on one line, found " +
               (atEnd() ? std::string("end of input") : showChar(peek())));
  };
  advance();
  Token t{Tok::complex, "(", start};
  skipSpaces();
  // Takes any atom characters; whether they spell a number is not checked here.
  std::string const re = readAtomChars();
  skipSpaces();
  if (re.empty() || peek() != ',') malformed();
  advance();
  skipSpaces();
  std::string const im = readAtomChars();
  skipSpaces();
  if (im.empty() || peek() != ')') malformed();
  advance();
  // Drops the blanks but keeps the spelling of the parts: "( 5 , -6e-1 )" becomes "(5,-6e-1)".
  t.text += re + ',' + im + ')';
  return t;
}

Token Lexer::readAt(Location const& start) {
  advance();
  Token t{Tok::at, {}, start};
  while (isWordChar(peek())) {
    t.text += peek();
    advance();
  }
  if (t.text.empty()) failAt(parse_error, start, "expected a word after '@'");
  return t;
}

Token Lexer::next() {
  skipBlanks();
  // Taken after skipBlanks, which may have entered or left a file, so that the place is that of
  // the token itself.
  Location const start = here();
  if (atEnd()) return Token{Tok::end, {}, start};
  char const c = peek();
  auto single = [&](Tok k) {
    advance();
    return Token{k, std::string(1, c), start};
  };
  switch (c) {
    case '{':
      return single(Tok::lbrace);
    case '}':
      return single(Tok::rbrace);
    case '[':
      return single(Tok::lbracket);
    case ']':
      return single(Tok::rbracket);
    case ',':
      return single(Tok::comma);
    case ':':
      if (peek(1) == ':') {
        advance();
        advance();
        return Token{Tok::doubleColon, "::", start};
      }
      return single(Tok::colon);
    case '"':
    case '\'':
      advance();
      return Token{Tok::string, readQuoted(c, start), start};
    case '@':
      return readAt(start);
    case '(':
      return readComplex(start);
    default:
      break;
  }
  if (isAtomChar(c)) return readAtom(start);
  failAt(parse_error, start, "unexpected character " + showChar(c));
}

}  // namespace fhicl::detail
