// fhicl::detail::Parser: builds the configuration tree of a whole document
// from the lexer's tokens. It applies definitions in order (later ones
// override earlier ones; dotted and indexed keys reach into earlier values),
// keeps BEGIN_PROLOG ... END_PROLOG definitions for references only, and
// resolves @local::, @table:: and @sequence:: references against everything
// defined before them at the top level.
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
#include <optional>
#include <set>
#include <string>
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
  // "key: @erase" and returns nullopt; otherwise returns the key, with the
  // ':' after it read, and sets `at` to its location.
  std::optional<KeyPath> definitionHead(Value& table, bool topLevel, int depth, Location& at);
  void assign(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at);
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
  Value tableBody(Location const& open, int depth);
  Value sequenceBody(Location const& open, int depth);
  void spliceSequence(std::vector<Value>& items, int depth);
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
};

}  // namespace fhicl::detail

#endif
