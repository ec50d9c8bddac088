/*
 * Recursive descent over the lexer's tokens, with one token of lookahead, building a single tree
 * in root_. Each definition parses its key, then its value, and only then changes the table, so
 * references look up what earlier definitions left in root_. Prolog definitions go into the same
 * tree and are remembered by name in prologNames_; parseDocument removes those names at the end.
 * It moves root_ out, so a Parser serves for one document.
 */
#include "fhiclcpp/Parser.h"

namespace fhicl::detail {

namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr int maxDepth = 200;

// Words a token for the "found ..." part of a message. The text of an '@' token lacks the sign, so
// it is put back here.
std::string describe(Token const& t) {
  switch (t.kind) {
    case Tok::end:
      return "end of input";
    case Tok::string:
      return "the string \"" + t.text + "\"";
    case Tok::at:
      return "'@" + t.text + "'";
    default:
      return "'" + t.text + "'";
  }
}

}  // namespace

Parser::Parser(Lexer& lexer) : lexer_(lexer), root_(Value::makeTable()) {}

// The reference points into ahead_ and is valid only until the next take(), which empties it.
Token const& Parser::peek() {
  if (!ahead_) ahead_ = lexer_.next();
  return *ahead_;
}

Token Parser::take() {
  peek();
  Token t = std::move(*ahead_);
  ahead_.reset();
  return t;
}

Token Parser::expect(Tok kind, std::string const& what) {
  if (peek().kind != kind) unexpected(peek(), what);
  return take();
}

void Parser::unexpected(Token const& t, std::string const& expected) {
  failAt(parse_error, t.where, "expected " + expected + ", found " + describe(t));
}

Value Parser::parseDocument() {
  while (peek().kind != Tok::end) topLevelItem();
  if (inProlog_) failAt(parse_error, peek().where, "BEGIN_PROLOG without END_PROLOG");
  Value result = std::move(root_);
  // Prolog members go only now, because main definitions may refer to them until the last token:
  // "BEGIN_PROLOG a: 1 END_PROLOG b: @local::a" needs a for b and then yields just b:1.
  for (auto const& name : prologNames_) result.eraseMember(name);
  return result;
}

void Parser::topLevelItem() {
  // t refers to the lookahead token, so take() comes after its last use in each branch.
  Token const& t = peek();
  if (t.kind == Tok::atom && t.text == "BEGIN_PROLOG") {
    if (inProlog_) failAt(parse_error, t.where, "BEGIN_PROLOG inside a prolog");
    if (seenMain_)
      failAt(parse_error, t.where,
             "BEGIN_PROLOG after other definitions (prologs must come first)");
    inProlog_ = true;
    take();
  } else if (t.kind == Tok::atom && t.text == "END_PROLOG") {
    if (!inProlog_) failAt(parse_error, t.where, "END_PROLOG without BEGIN_PROLOG");
    inProlog_ = false;
    take();
  } else {
    definition(root_, true, 0);
  }
}

void Parser::definition(Value& table, bool topLevel, int depth) {
  Token const t = take();
  if (t.kind == Tok::at && t.text == "table") {
    spliceTable(table, topLevel, t.where);
    return;
  }
  if (t.kind != Tok::atom) unexpected(t, "a key name");
  if (t.text == "BEGIN_PROLOG" || t.text == "END_PROLOG")
    failAt(parse_error, t.where, t.text + " is allowed only at the top level");
  KeyPath path;
  try {
    path = parseKey(t.text);
  } catch (fhicl::exception const& e) {
    // A key error knows nothing of the document, so it is raised again with the token's location.
    failAt(parse_error, t.where, e.explain_self());
  }
  expect(Tok::colon, "':' after key \"" + t.text + "\"");
  if (peek().kind == Tok::at && peek().text == "erase") {
    take();
    erase(table, path, topLevel);
    return;
  }
  // The value is complete before the table changes. A table still being read is therefore not in
  // root_ yet, and "t: { a: 1 b: @local::t.a }" fails with cant_find.
  assign(table, path, value(depth), topLevel, t.where);
}

void Parser::assign(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at) {
  std::string const& first = path.front().name;
  // Must be read before assignPath, which may create the member.
  bool const existed = table.member(first) != nullptr;
  try {
    assignPath(table, path, std::move(v), true);
  } catch (fhicl::exception const& e) {
    failAt(e.categoryCode(), at, e.explain_self());
  }
  if (!topLevel) return;
  if (inProlog_) {
    if (!existed) prologNames_.insert(first);
  } else {
    // A whole new top-level value leaves the prolog; a dotted override of a
    // prolog value changes the prolog value.
    seenMain_ = true;
    if (path.size() == 1) prologNames_.erase(first);
  }
}

void Parser::erase(Value& table, KeyPath const& path, bool topLevel) {
  // The result is ignored, so erasing a key that does not exist is not an error.
  erasePath(table, path);
  if (!topLevel) return;
  if (!inProlog_) seenMain_ = true;
  if (path.size() == 1) prologNames_.erase(path.front().name);
}

void Parser::spliceTable(Value& table, bool topLevel, Location const& at) {
  // A copy, so its members can be moved out even when the target is root_ itself. Going through
  // assign gives them the usual override and prolog handling: a top-level splice after the prolog
  // makes its members visible.
  Value source = reference("table");
  for (auto& e : source.members())
    assign(table, KeyPath{KeyPart{e.name, 0, false}}, std::move(e.value), topLevel, at);
}

Value Parser::reference(std::string const& kind) {
  expect(Tok::doubleColon, "'::' after @" + kind);
  Token const p = expect(Tok::atom, "a key after @" + kind + "::");
  KeyPath path;
  try {
    path = parseKey(p.text);
  } catch (fhicl::exception const& e) {
    failAt(parse_error, p.where, e.explain_self());
  }
  std::string const ref = "@" + kind + "::" + p.text;
  Value const* v = findPath(root_, path);
  if (!v) failAt(cant_find, p.where, ref + " names nothing defined before it");
  if (kind == "table" && !v->isTable())
    failAt(type_mismatch, p.where, ref + " names " + v->describe() + ", not a table");
  if (kind == "sequence" && !v->isSequence())
    failAt(type_mismatch, p.where, ref + " names " + v->describe() + ", not a sequence");
  return *v;
}

Value Parser::value(int depth) {
  // A top-level value has depth 0 and each '{' or '[' adds one, so a run of 5000 '[' stops at
  // depth 201, before the recursion can exhaust the stack.
  if (depth > maxDepth) failAt(parse_error, peek().where, "tables and sequences nested too deeply");
  Token t = take();
  switch (t.kind) {
    case Tok::string:
      return Value::makeString(std::move(t.text));
    case Tok::atom:
      return atom(t);
    case Tok::lbrace:
      return tableBody(t.where, depth + 1);
    case Tok::lbracket:
      return sequenceBody(t.where, depth + 1);
    case Tok::at:
      if (t.text == "local") return reference("local");
      if (t.text == "nil") return Value();
      if (t.text == "table")
        failAt(parse_error, t.where, "@table:: may only stand among the definitions of a table");
      if (t.text == "sequence")
        failAt(parse_error, t.where, "@sequence:: may only stand as an element of a sequence");
      if (t.text == "erase")
        failAt(parse_error, t.where, "@erase may only stand as the whole value of a definition");
      failAt(parse_error, t.where, "unknown reference @" + t.text);
    default:
      unexpected(t, "a value");
  }
}

Value Parser::atom(Token const& t) {
  if (t.text == "true" || t.text == "false") return Value::makeBool(t.text == "true");
  if (t.text == "nil") return Value();
  Number n;
  switch (parseNumber(t.text, n)) {
    case NumberParse::ok:
      // The spelling is kept beside the parsed number, so 0x1F is written back as 0x1F.
      return Value::makeNumber(t.text, n);
    case NumberParse::outOfRange:
      failAt(parse_error, t.where, "number " + t.text + " is out of range");
    case NumberParse::notNumber:
      break;
  }
  if (isName(t.text)) return Value::makeString(t.text);
  failAt(parse_error, t.where,
         "invalid value '" + t.text + "' (strings other than simple names need quotes)");
}

Value Parser::tableBody(Location const& open, int depth) {
  Value table = Value::makeTable();
  while (peek().kind != Tok::rbrace) {
    // Reported at the opening brace, since the end of input says little about which table was left
    // open.
    if (peek().kind == Tok::end) failAt(parse_error, open, "'{' is never closed");
    definition(table, false, depth);
  }
  take();
  return table;
}

Value Parser::sequenceBody(Location const& open, int depth) {
  std::vector<Value> items;
  // The empty sequence is handled apart because the loop below demands an element first.
  if (peek().kind == Tok::rbracket) {
    take();
    return Value::makeSequence(std::move(items));
  }
  for (;;) {
    if (peek().kind == Tok::end) failAt(parse_error, open, "'[' is never closed");
    if (peek().kind == Tok::at && peek().text == "sequence") {
      take();
      Value spliced = reference("sequence");
      // Elements join one by one, so splicing an empty sequence adds nothing: with s as [1, 2] and
      // e as [], "[0, @sequence::s, @sequence::e, 3]" gives [0,1,2,3].
      for (auto& item : spliced.items()) items.push_back(std::move(item));
    } else {
      items.push_back(value(depth));
    }
    Token const sep = take();
    if (sep.kind == Tok::rbracket) break;
    if (sep.kind == Tok::end) failAt(parse_error, open, "'[' is never closed");
    if (sep.kind != Tok::comma) unexpected(sep, "',' or ']'");
    // Only peeked at, so the location is that of the bracket: column 10 in "a: [1, 2,]".
    if (peek().kind == Tok::rbracket) failAt(parse_error, peek().where, "trailing ',' before ']'");
  }
  return Value::makeSequence(std::move(items));
}

}  // namespace fhicl::detail
