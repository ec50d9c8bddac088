// fhicl::detail::Parser: builds the configuration tree of a whole document
// from the lexer's tokens. It applies definitions in order (later ones
// override earlier ones; dotted and indexed keys reach into earlier values,
// and an index equal to a sequence's length appends to it), keeps
// BEGIN_PROLOG ... END_PROLOG definitions for references only, and resolves
// @local::, @table:: and @sequence:: references against everything defined
// before them at the top level. Atoms are numbers, true/false, nil, simple
// names and complex numbers "(re, im)" with number parts.
//
// Prolog and main document are two namespaces. Outside the prolog, a name
// the prolog defines is a new binding of the main document: "t: ..." replaces
// it, and "t.a: ..." starts a table t holding only a (the prolog's t is not
// changed, and later references see the new t); "s[0]: ..." on a prolog-only
// s is an error, and "t.a: @erase" on a prolog-only t erases nothing.
//
// Binding modifiers, "key @protect_ignore: value" and "key @protect_error:
// value", protect the binding they define against later definitions: a
// later definition or erasure that would change it is ignored, or refused
// with cant_insert naming the place of both. A change counts if it reaches
// the binding itself, a member or element inside it (a protected table's
// members are protected), or a table or sequence holding it (redefining or
// erasing t changes a protected t.x; erasing an element of a sequence changes
// the elements after it, so it counts for every element). @protect_error
// wins when several protections apply. A dotted key protects only its last
// step ("t.a @protect_ignore: 1" leaves t.b free). Protections belong to the
// binding, not the value: a copy by @local:: or @table:: is not protected.
// They hold within the namespace they were written in: prolog protections
// against later prolog definitions (across prologs and included files),
// main ones against later main ones; a protection written in a table body
// holds for the rest of the body and, once the table is bound, for its key
// below it. "@erase" after a modifier is an error.
//
// Documents may come from outside the process (run control sends them), so
// the parser bounds what one document can build, and keeps what each
// definition costs small:
//
//  - Nesting. A value's nesting is the number of tables and sequences below
//    the top-level table that enclose it, a table or sequence counting
//    itself: in "a: 1 b: [[2]]" the 1 is nested 0 deep, the outer sequence 1
//    deep, the inner sequence and the 2 both 2 deep. No value of a tree the
//    parser returns is nested more than maxNesting deep, however it got there:
//    written brackets, a key path ("a.b.c: ..." puts its value two levels
//    below the table it is written in), or a reference copy or splice, which
//    is measured before it is made. Every recursive walk over a parsed tree
//    (parsing, copy, destruction, comparison, writing, reading as a
//    ParameterSet) therefore stays within maxNesting levels; at the limit the
//    deepest of them, parsing nested tables, takes about 100 KiB of stack
//    (under 200 KiB in a sanitizer build), a fraction of a 1 MiB thread stack.
//
//  - Expanded size. References copy values, so a short document can expand
//    to gigabytes. The parser keeps a running total of everything it builds:
//    valueBytes per value, plus the text of strings and numbers and the bytes
//    of keys. Each reference copy is counted before it is made, by a walk that
//    stops once the copy would pass the limit; what later definitions replace
//    is never subtracted. A document whose total passes maxExpandedBytes is
//    refused. The count is close to the memory the tree takes: on top of it
//    come only the spare room of vectors and, in a table of 16 members or
//    more, an index of their names of 8 to 16 bytes a member (Value.cc). The
//    worst documents within the limit make the process allocate under
//    100 MiB at the peak, counting the set's one-line and indented text and
//    a copy.
//
//    Protections are counted too: each recorded one its full key and a
//    fixed cost, once for each level it is carried up through.
//
//  - Time. Tables find, add and erase members in constant time on average
//    however many they hold (Value.cc), so a definition costs time in
//    proportion to its key and value, not to the table it lands in. Erasing
//    an element of a sequence ("s[0]: @erase") moves the elements after it;
//    a document whose erasures would move more than maxErasureMoves elements
//    in all is refused, so that a few hundred kilobytes of erasures cannot
//    keep the parser busy for seconds.
#ifndef fhiclcpp_Parser_h
#define fhiclcpp_Parser_h

#include "fhiclcpp/KeyPath.h"
#include "fhiclcpp/Lexer.h"
#include "fhiclcpp/Value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fhicl::detail {

// The deepest nesting of a value that a document may build (see above);
// real configurations nest a few levels.
inline constexpr int maxNesting = 200;
// The expanded size beyond which a document is refused: room for about a
// hundred thousand values.
inline constexpr std::size_t maxExpandedBytes = std::size_t{16} << 20;
// What one value adds to the expanded size, besides its text and its member
// name: the value itself and, for a member, the entry that names it.
inline constexpr std::size_t valueBytes = sizeof(Entry);
// The most sequence elements that the erasures of one document may move.
inline constexpr std::size_t maxErasureMoves = std::size_t{1} << 24;

// A binding modifier written between a key and its ':' ("a @protect_ignore:
// 1"), and where: later definitions of a protected binding are ignored
// (ignore) or refused (error).
enum class Guard : unsigned char { none, ignore, error };
struct Protection {
  Guard mode = Guard::none;
  Location where;
};
// Protections by key ("t.a", "s[1]"), relative to the table they were
// written in. Lookups take string_views of a key's prefixes.
using Protections = std::map<std::string, Protection, std::less<>>;

class Parser {
 public:
  explicit Parser(Lexer& lexer);

  // The top-level table of the document, without prolog definitions.
  // Throws fhicl::exception naming the location of the first error; a
  // document that nests a value more than maxNesting deep or expands to more
  // than maxExpandedBytes is refused with parse_error.
  Value parseDocument();

 private:
  Token const& peek();
  Token take();
  Token expect(Tok kind, std::string const& what);
  [[noreturn]] void unexpected(Token const& t, std::string const& expected);

  void topLevelItem();
  void definition(Value& table, bool topLevel, int depth);
  // Reads a definition up to its value. Does the whole of "@table::x" and
  // "key: @erase" and returns nullopt; otherwise returns the key, with its
  // modifier (in `mode`) and the ':' after it read, and sets `at` to its
  // location.
  std::optional<KeyPath> definitionHead(Value& table, bool topLevel, int depth, Location& at,
                                        Guard& mode);
  // Reads "@protect_ignore" or "@protect_error" after a key, if there.
  Guard modifier(std::string const& key);
  // Defines path as v unless a protection forbids it (see below), then
  // records the protections written inside v (`inner`) and, unless `mode`
  // is none, the protection of the binding itself.
  void bind(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at,
            Guard mode, Protections inner);
  void assign(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at);
  // The protections that apply to definitions in `table`: those of the table
  // body being read, or of the prolog or the main document at the top level.
  Protections& scope(bool topLevel);
  // Whether a protection of `scope` covers a change of the binding at path:
  // a protection of that binding, of a table or sequence holding it, or of a
  // binding inside it. False if none does; true if the change is to be
  // ignored; throws cant_insert naming both places if one is @protect_error.
  bool guarded(Protections const& scope, KeyPath const& path, Location const& at);
  // Erases the value at path; a sequence element's erasure counts the
  // elements it moves against maxErasureMoves (parse_error at `at` past it).
  void erase(Value& table, KeyPath const& path, bool topLevel, Location const& at);
  void spliceTable(Value& table, bool topLevel, Location const& at, int depth);

  // `depth` counts the tables and sequences below the top level that enclose
  // the value about to be read, or, for the body of a table or sequence, its
  // members or elements (including that table or sequence).
  Value value(int depth);
  // Takes the '{' or '[' of a table or sequence that would stand at `depth`.
  Location openNested(int depth);
  // A value other than a table or sequence.
  Value leaf(int depth);
  Value atom(Token const& t);
  // A complex number token checked: both parts numbers within range.
  Value complexAtom(Token const& t);
  // Reading a table or sequence sets lastGuards_ to the protections written
  // in it, keyed relative to it; the definition or sequence holding it takes
  // them.
  Value tableBody(Location const& open, int depth);
  Value sequenceBody(Location const& open, int depth);
  void spliceSequence(std::vector<Value>& items, int depth);
  // Moves lastGuards_, the protections inside element `index`, into guards.
  void elementGuards(Protections& guards, std::size_t index, Location const& at);
  // Takes the ',' or ']' after an element; true at the ']'.
  bool sequenceEnds(Location const& open);
  [[noreturn]] void neverClosed(Location const& open, char bracket);
  // The value named by the path after "@<kind>::", copied. `depth` counts
  // the tables and sequences that will enclose the copy (for @table:: and
  // @sequence::, that will enclose its members or elements).
  Value reference(std::string const& kind, int depth);

  // Adds `bytes` to the expanded size of the document; throws parse_error
  // at `at` when that passes maxExpandedBytes.
  void charge(std::size_t bytes, Location const& at);

  Lexer& lexer_;
  std::optional<Token> ahead_;
  Value root_;
  std::set<std::string> prologNames_;
  bool inProlog_ = false;
  bool seenMain_ = false;
  // The expanded size so far: everything built, replaced or not.
  std::size_t expanded_ = 0;
  // Sequence elements moved by erasures so far.
  std::size_t erasureMoves_ = 0;
  // Protections of the prolog and of the main document (the two are separate
  // namespaces: a main definition of a prolog name is a new binding), of the
  // table bodies being read (innermost last), and of the value just read.
  Protections prologGuards_;
  Protections mainGuards_;
  std::vector<Protections> bodies_;
  Protections lastGuards_;
};

}  // namespace fhicl::detail

#endif
