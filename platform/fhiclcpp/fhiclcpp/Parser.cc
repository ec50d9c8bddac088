/*
 * Turns the tokens of a lexer into one table value by recursive descent with one token of
 * lookahead. A definition reads its key, then its value, and only then binds it into the table, so
 * references inside the value look up the document as it stood before. Protections are gathered
 * per open table body and handed outward through lastGuards_, which whoever asked for the value
 * must empty before the next one is read. Names defined only in the prolog stay in root_ for
 * references and are dropped at the end. Text, values and copies draw on one size budget, and
 * nesting is limited before a level is entered or copied.
 */
#include "fhiclcpp/Parser.h"

#include <utility>

namespace fhicl::detail {

namespace {

std::string describe(Token const& t) {
  switch (t.kind) {
    case Tok::end:
      return "end of input";
    case Tok::string:
      return "the string \"" + t.text + "\"";
    case Tok::complex:
      return "the complex number " + t.text;
    case Tok::at:
      return "'@" + t.text + "'";
    default:
      return "'" + t.text + "'";
  }
}

// Keys and reference paths in messages: a hostile key may be kilobytes long.
std::string brief(std::string const& text) {
  constexpr std::size_t shown = 60;
  return text.size() <= shown ? text : text.substr(0, shown) + "...";
}

// The number of steps of a key ("a.b[2]" has three), counted without
// building the path, so that a key of thousands of steps can be refused
// before it costs more than its text.
std::size_t keySteps(std::string const& key) {
  std::size_t steps = 1;
  for (char c : key)
    if (c == '.' || c == '[') ++steps;
  return steps;
}

[[noreturn]] void tooDeep(Location const& at, std::string const& what) {
  failAt(parse_error, at, what + " nested more than " + std::to_string(maxNesting) + " deep");
}

[[noreturn]] void tooLarge(Location const& at) {
  failAt(parse_error, at,
         "the configuration expands to more than " + std::to_string(maxExpandedBytes >> 20) +
             " MiB (the limit of one document)");
}

enum class Fit { ok, tooDeep, tooLarge };

// Takes the expanded size of v from `left` and checks that v holds tables
// and sequences at most `room` deep (v itself counting). Stops at the first
// value that does not fit, so that measuring a value costs no more than the
// size left, however large the value is.
Fit measure(Value const& v, int room, std::size_t& left) {
  std::size_t const own = valueBytes + v.text().size();
  // Tested before the subtraction because left is unsigned and would wrap around.
  if (own > left) return Fit::tooLarge;
  left -= own;
  if (!v.isTable() && !v.isSequence()) return Fit::ok;
  // Plain values have already returned, so they fit even with no room left. For [[1]] a room of 2
  // is enough: the outer sequence sees 2, the inner one 1 and the number 0.
  if (room < 1) return Fit::tooDeep;
  for (auto const& item : v.items())
    if (Fit const f = measure(item, room - 1, left); f != Fit::ok) return f;
  for (auto const& e : v.members()) {
    if (e.name.size() > left) return Fit::tooLarge;
    left -= e.name.size();
    if (Fit const f = measure(e.value, room - 1, left); f != Fit::ok) return f;
  }
  return Fit::ok;
}

}  // namespace

Parser::Parser(Lexer& lexer) : lexer_(lexer), root_(Value::makeTable()) {}

// The reference points into ahead_ and is good only until the next take(). Callers that need the
// token for longer copy it or take it.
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
  // The wrong token is reported without being consumed.
  if (peek().kind != kind) unexpected(peek(), what);
  return take();
}

void Parser::charge(std::size_t bytes, Location const& at) {
  // Written as a subtraction so that a huge byte count cannot overflow the sum. It relies on
  // expanded_ never exceeding maxExpandedBytes, which this check and reference() maintain.
  if (bytes > maxExpandedBytes - expanded_) tooLarge(at);
  expanded_ += bytes;
}

void Parser::unexpected(Token const& t, std::string const& expected) {
  failAt(parse_error, t.where, "expected " + expected + ", found " + describe(t));
}

Value Parser::parseDocument() {
  while (peek().kind != Tok::end) topLevelItem();
  if (inProlog_) failAt(parse_error, peek().where, "BEGIN_PROLOG without END_PROLOG");
  // The result is moved out of root_, so a parser can deliver one document only.
  Value result = std::move(root_);
  // What is left in prologNames_ was never redefined by the main document. Such names served
  // references and do not belong to the result.
  for (auto const& name : prologNames_) result.eraseMember(name);
  return result;
}

void Parser::topLevelItem() {
  Token const& t = peek();
  // The kind is checked as well as the text, so a quoted "BEGIN_PROLOG" is not taken for the
  // marker.
  if (t.kind == Tok::atom && t.text == "BEGIN_PROLOG") {
    if (inProlog_) failAt(parse_error, t.where, "BEGIN_PROLOG inside a prolog");
    // Several prologs may follow one another; the first definition or erasure outside them sets
    // seenMain_ and closes that door.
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

// The recursive descent (definition, value, tableBody, sequenceBody) keeps
// in its own frames only what it needs across the recursive call and leaves
// the rest of the work to helpers, so that each level of nesting costs little
// stack.

void Parser::definition(Value& table, bool topLevel, int depth) {
  Location at;
  Guard mode = Guard::none;
  std::optional<KeyPath> const path = definitionHead(table, topLevel, depth, at, mode);
  if (!path) return;
  // The value of a dotted key lies deeper than its definition: "a.b.c" at depth 0 has three steps,
  // so its value is read at depth 2.
  Value v = value(depth + static_cast<int>(path->size()) - 1);
  // Emptying lastGuards_ here keeps the protections of this value from being attached to the next
  // one.
  bind(table, *path, std::move(v), topLevel, at, mode, std::exchange(lastGuards_, {}));
}

// Reads everything up to the value. An empty result means the definition is already complete, as a
// @table:: splice or an @erase; otherwise at and mode are filled in for the later bind().
std::optional<KeyPath> Parser::definitionHead(Value& table, bool topLevel, int depth, Location& at,
                                              Guard& mode) {
  Token const t = take();
  at = t.where;
  if (t.kind == Tok::at && t.text == "table") {
    spliceTable(table, topLevel, t.where, depth);
    return std::nullopt;
  }
  if (t.kind != Tok::atom) unexpected(t, "a key name");
  if (t.text == "BEGIN_PROLOG" || t.text == "END_PROLOG")
    failAt(parse_error, t.where, t.text + " is allowed only at the top level");
  // Each step after the first puts the value one level deeper.
  if (keySteps(t.text) - 1 > static_cast<std::size_t>(maxNesting - depth))
    tooDeep(t.where, "the value of key \"" + brief(t.text) + "\" would be");
  KeyPath path;
  try {
    path = parseKey(t.text);
  } catch (fhicl::exception const& e) {
    failAt(parse_error, t.where, e.explain_self());
  }
  // The key, and the tables its steps may create.
  charge(t.text.size() + (path.size() - 1) * valueBytes, t.where);
  mode = modifier(t.text);
  expect(Tok::colon, "':' after key \"" + t.text + "\"");
  if (peek().kind == Tok::at && peek().text == "erase") {
    if (mode != Guard::none)
      failAt(parse_error, peek().where,
             "@erase cannot follow a binding modifier (key \"" + brief(t.text) + "\")");
    take();
    erase(table, path, topLevel, t.where);
    return std::nullopt;
  }
  return path;
}

Guard Parser::modifier(std::string const& key) {
  // A modifier stands between the key and the colon, so anything starting with '@' here is taken
  // as one, and an unknown name is an error.
  if (peek().kind != Tok::at) return Guard::none;
  Token const m = take();
  if (m.text == "protect_ignore") return Guard::ignore;
  if (m.text == "protect_error") return Guard::error;
  failAt(parse_error, m.where,
         "unknown binding modifier @" + m.text + " after key \"" + brief(key) +
             "\" (expected @protect_ignore or @protect_error)");
}

// Picks the protections that apply where a definition stands. Prolog and main document have
// separate sets, so a prolog protection does not stop the main document from redefining the name.
// The reference into bodies_ may dangle once another body is opened, so ask for it after the value
// has been read.
Protections& Parser::scope(bool topLevel) {
  if (!topLevel) return bodies_.back();
  return inProlog_ ? prologGuards_ : mainGuards_;
}

namespace {

std::string const& modeName(Guard g) {
  static std::string const ignore = "@protect_ignore", error = "@protect_error";
  return g == Guard::error ? error : ignore;
}

// What one recorded protection adds to the expanded size, besides its key.
constexpr std::size_t protectionBytes = sizeof(Protections::value_type) + 4 * sizeof(void*);

}  // namespace

// Decides whether a change at path may go ahead: false means yes, true means the caller must
// silently drop it (@protect_ignore), and a @protect_error protection throws. A protection counts
// if it sits on the path itself, on something that holds it, or on something inside it.
bool Parser::guarded(Protections const& scope, KeyPath const& path, Location const& at) {
  if (scope.empty()) return false;
  std::string const key = keyString(path);
  Protections::value_type const* strongest = nullptr;
  auto consider = [&](Protections::value_type const& g) {
    // An error protection displaces an ignoring one; between equals the first found stays.
    // Prefixes are tried from short to long, so the outermost owner is named in the message.
    if (!strongest || (g.second.mode == Guard::error && strongest->second.mode != Guard::error))
      strongest = &g;
  };
  // The binding and every table or sequence holding it: the prefixes of its
  // key that end a step, as keyString writes them.
  std::size_t end = 0;
  for (std::size_t n = 0; n < path.size(); ++n) {
    KeyPart const& part = path[n];
    // An index takes its digits plus two brackets, a name after the first its dot. For "a.b[2]"
    // end becomes 1, 3 and 6, giving the lookups "a", "a.b" and "a.b[2]".
    end += part.isIndex ? std::to_string(part.index).size() + 2 : part.name.size() + (n ? 1 : 0);
    auto const it = scope.find(std::string_view(key).substr(0, end));
    if (it != scope.end()) consider(*it);
  }
  // The bindings inside it.
  for (char const sep : {'.', '['}) {
    // The separator belongs to the search text: looking for "a." or "a[" does not hit an unrelated
    // key "ab". The keys are ordered, so lower_bound lands on the first one with that beginning,
    // if there is one.
    std::string const below = key + sep;
    auto const it = scope.lower_bound(below);
    if (it != scope.end() && it->first.compare(0, below.size(), below) == 0) consider(*it);
  }
  if (!strongest) return false;
  if (strongest->second.mode == Guard::ignore) return true;
  std::string const& owner = strongest->first;
  failAt(cant_insert, at,
         "cannot change key \"" + brief(key) + "\": \"" + brief(owner) + "\" is protected by " +
             modeName(strongest->second.mode) + " at " + strongest->second.where.describe() +
             "; refused");
}

// Puts one finished value into the table and records its protections. The inner ones come with
// keys relative to the value and are stored under its full key: b inside a becomes "a.b".
void Parser::bind(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at,
                  Guard mode, Protections inner) {
  Protections& guards = scope(topLevel);
  // An ignored binding loses its value and the protections inside it together, so nothing is
  // recorded for a value that was not stored.
  if (guarded(guards, path, at)) return;
  // Protections are recorded after the assignment, because guarded() would otherwise find the new
  // ones and refuse the very binding that brings them.
  assign(table, path, std::move(v), topLevel, at);
  if (inner.empty() && mode == Guard::none) return;
  std::string const key = keyString(path);
  for (auto& g : inner) {
    std::string full = joinKey(key, g.first);
    charge(full.size() + protectionBytes, at);
    guards[std::move(full)] = std::move(g.second);
  }
  if (mode != Guard::none) {
    charge(key.size() + protectionBytes, at);
    guards[key] = Protection{mode, at};
  }
}

void Parser::assign(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at) {
  std::string const& first = path.front().name;
  bool const main = topLevel && !inProlog_;
  if (main && path.size() > 1 && prologNames_.count(first)) {
    // The prolog's value of `first` stays as it was; the main document
    // starts a binding of its own, which later references see.
    if (path[1].isIndex)
      failAt(cant_insert, at,
             "cannot set key \"" + brief(keyString(path)) + "\": \"" + first +
                 "\" is defined only in the prolog (define it outside the prolog before "
                 "indexing it)");
    // Like a whole redefinition, it keeps the prolog value's place.
    *table.member(first) = Value::makeTable();
    prologNames_.erase(first);
  }
  // Has to be asked before assignPath(), which creates the member.
  bool const existed = table.member(first) != nullptr;
  try {
    assignPath(table, path, std::move(v), true);
  } catch (fhicl::exception const& e) {
    // Keeps the category of the error and adds the place of the key.
    failAt(e.categoryCode(), at, e.explain_self());
  }
  if (!topLevel) return;
  if (inProlog_) {
    if (!existed) prologNames_.insert(first);
  } else {
    // A whole new top-level value leaves the prolog.
    seenMain_ = true;
    prologNames_.erase(first);
  }
}

void Parser::erase(Value& table, KeyPath const& path, bool topLevel, Location const& at) {
  KeyPart const& last = path.back();
  bool const main = topLevel && !inProlog_;
  // An erasure counts as main content even if it finds nothing, so no prolog may follow it.
  if (main) seenMain_ = true;
  // Outside the prolog, a dotted key into a prolog-only name names nothing.
  if (main && path.size() > 1 && prologNames_.count(path.front().name)) return;
  Protections const& guards = scope(topLevel);
  if (guarded(guards, path, at)) return;
  // Erasing an element moves the elements after it: a change of each.
  if (last.isIndex && guarded(guards, KeyPath(path.begin(), path.end() - 1), at)) return;
  if (last.isIndex) {
    Value const* parent = findPath(table, KeyPath(path.begin(), path.end() - 1));
    if (parent && parent->isSequence() && last.index < parent->items().size()) {
      // Erasing index 1 of five elements moves three. The running total bounds the work of a
      // document that keeps erasing from the front of a long sequence.
      erasureMoves_ += parent->items().size() - last.index - 1;
      if (erasureMoves_ > maxErasureMoves)
        failAt(parse_error, at,
               "the erasures of sequence elements move more than " +
                   std::to_string(maxErasureMoves) + " elements (the limit of one document)");
    }
  }
  erasePath(table, path);
  // Without this, parseDocument() and assign() would still count on a member that is gone.
  if (topLevel && path.size() == 1) prologNames_.erase(path.front().name);
}

void Parser::spliceTable(Value& table, bool topLevel, Location const& at, int depth) {
  // The source is a copy of its own, so members can be moved out of it, and table may be root_
  // itself.
  Value source = reference("table", depth);
  for (auto& e : source.takeMembers())
    bind(table, KeyPath{KeyPart{e.name, 0, false}}, std::move(e.value), topLevel, at, Guard::none,
         {});
}

Value Parser::reference(std::string const& kind, int depth) {
  expect(Tok::doubleColon, "'::' after @" + kind);
  Token const p = expect(Tok::atom, "a key after @" + kind + "::");
  std::string const ref = "@" + kind + "::" + brief(p.text);
  // No value lies deeper than a path of maxNesting + 1 steps reaches.
  if (keySteps(p.text) > static_cast<std::size_t>(maxNesting) + 1)
    failAt(cant_find, p.where, ref + " names nothing defined before it");
  KeyPath path;
  try {
    path = parseKey(p.text);
  } catch (fhicl::exception const& e) {
    failAt(parse_error, p.where, e.explain_self());
  }
  // The search starts at root_, where a table still being read is not yet bound. In "a: { x: 1 y:
  // @local::a.x }" the reference finds an earlier a, if any, and not the x beside it.
  Value const* v = findPath(root_, path);
  if (!v) failAt(cant_find, p.where, ref + " names nothing defined before it");
  if (kind == "table" && !v->isTable())
    failAt(type_mismatch, p.where, ref + " names " + v->describe() + ", not a table");
  if (kind == "sequence" && !v->isSequence())
    failAt(type_mismatch, p.where, ref + " names " + v->describe() + ", not a sequence");
  // Measured before copying: the copy must fit both limits. A splice places
  // the members or elements at `depth`, the container itself nowhere.
  bool const splice = kind != "local";
  // measure() counts the container too, but a splice does not place it, hence one more level. If
  // maxNesting were 10, then at depth 3 @local:: would get a room of 7 and a splice 8.
  int const room = maxNesting - depth + (splice ? 1 : 0);
  std::size_t left = maxExpandedBytes - expanded_;
  switch (measure(*v, room, left)) {
    case Fit::ok:
      break;
    case Fit::tooDeep:
      tooDeep(p.where, (kind == "table"      ? "the members of " + ref + " would be"
                        : kind == "sequence" ? "the elements of " + ref + " would be"
                                             : "the copy of " + ref + " would be"));
    case Fit::tooLarge:
      tooLarge(p.where);
  }
  // Books exactly what measure() took, so callers must not charge a referenced value again.
  expanded_ = maxExpandedBytes - left;
  return *v;
}

Value Parser::value(int depth) {
  Tok const kind = peek().kind;
  if (kind != Tok::lbrace && kind != Tok::lbracket) return leaf(depth);
  Location const open = openNested(depth);
  // The contents lie one level below the bracket.
  return kind == Tok::lbrace ? tableBody(open, depth + 1) : sequenceBody(open, depth + 1);
}

Location Parser::openNested(int depth) {
  Token const t = take();
  // The table or sequence itself is nested one deeper than the place it
  // stands in.
  if (depth >= maxNesting) tooDeep(t.where, "tables and sequences");
  charge(valueBytes, t.where);
  return t.where;
}

Value Parser::leaf(int depth) {
  Token t = take();
  switch (t.kind) {
    case Tok::string:
      // Charged first, because the next line moves the text away.
      charge(valueBytes + t.text.size(), t.where);
      return Value::makeString(std::move(t.text));
    case Tok::atom: {
      Value v = atom(t);
      charge(valueBytes + v.text().size(), t.where);
      return v;
    }
    case Tok::complex: {
      Value v = complexAtom(t);
      charge(valueBytes + v.text().size(), t.where);
      return v;
    }
    case Tok::at:
      // No charge here: reference() has already booked the copy.
      if (t.text == "local") return reference("local", depth);
      if (t.text == "nil") {
        charge(valueBytes, t.where);
        return Value();
      }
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

// Interprets an unquoted word. The fixed words come first, then numbers, and what remains must be
// a simple name to pass as a string. Quoted text does not come this way, so "true" in quotes stays
// a string.
Value Parser::atom(Token const& t) {
  if (t.text == "true" || t.text == "false") return Value::makeBool(t.text == "true");
  if (t.text == "nil") return Value();
  Number n;
  switch (parseNumber(t.text, n)) {
    case NumberParse::ok:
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

Value Parser::complexAtom(Token const& t) {
  Number re, im;
  // The two parts are parsed only to validate them; the value keeps the text as written.
  switch (parseComplex(t.text, re, im)) {
    case NumberParse::ok:
      return Value::makeComplex(t.text);
    case NumberParse::outOfRange:
      failAt(parse_error, t.where, "complex number " + t.text + " is out of range");
    case NumberParse::notNumber:
      break;
  }
  failAt(parse_error, t.where,
         "invalid complex number " + t.text + " (both parts must be numbers)");
}

Value Parser::tableBody(Location const& open, int depth) {
  // Opens the set that scope() returns for definitions directly in this body. Nested bodies push
  // and pop their own on top, so back() is this one again after each definition.
  bodies_.emplace_back();
  Value table = Value::makeTable();
  while (peek().kind != Tok::rbrace) {
    // The error points to the opening brace, since the end of the input says little about which
    // one was left open.
    if (peek().kind == Tok::end) neverClosed(open, '{');
    definition(table, false, depth);
  }
  take();
  lastGuards_ = std::move(bodies_.back());
  bodies_.pop_back();
  return table;
}

Value Parser::sequenceBody(Location const& open, int depth) {
  std::vector<Value> items;
  // The loop below demands an element, so the empty sequence is settled first. lastGuards_ is
  // already empty at this point.
  if (peek().kind == Tok::rbracket) {
    take();
    return Value::makeSequence(std::move(items));
  }
  Protections guards;
  do {
    if (peek().kind == Tok::end) neverClosed(open, '[');
    if (peek().kind == Tok::at && peek().text == "sequence") {
      spliceSequence(items, depth);
    } else {
      items.push_back(value(depth));
      // The index is taken from items and not from a count of commas, since a splice may add any
      // number of elements. In [@sequence::s, { x @protect_error: 1 }] with two elements in s, the
      // key becomes "[2].x".
      if (!lastGuards_.empty()) elementGuards(guards, items.size() - 1, open);
    }
  } while (!sequenceEnds(open));
  lastGuards_ = std::move(guards);
  return Value::makeSequence(std::move(items));
}

void Parser::elementGuards(Protections& guards, std::size_t index, Location const& at) {
  std::string const prefix = '[' + std::to_string(index) + ']';
  for (auto& g : lastGuards_) {
    std::string key = joinKey(prefix, g.first);
    charge(key.size() + protectionBytes, at);
    guards[std::move(key)] = std::move(g.second);
  }
  // The entries have been moved from; left in place they would be attached to the next element as
  // well.
  lastGuards_.clear();
}

void Parser::spliceSequence(std::vector<Value>& items, int depth) {
  take();
  Value spliced = reference("sequence", depth);
  // The elements come from a copy, so moving them leaves the referenced sequence untouched.
  for (auto& item : spliced.items()) items.push_back(std::move(item));
}

// Consumes the separator after an element. False promises that a comma was read and that no ']'
// follows; an end of input after the comma is caught at the top of the loop in sequenceBody().
bool Parser::sequenceEnds(Location const& open) {
  Token const sep = take();
  if (sep.kind == Tok::rbracket) return true;
  if (sep.kind == Tok::end) neverClosed(open, '[');
  if (sep.kind != Tok::comma) unexpected(sep, "',' or ']'");
  if (peek().kind == Tok::rbracket) failAt(parse_error, peek().where, "trailing ',' before ']'");
  return false;
}

void Parser::neverClosed(Location const& open, char bracket) {
  failAt(parse_error, open, std::string("'") + bracket + "' is never closed");
}

}  // namespace fhicl::detail
