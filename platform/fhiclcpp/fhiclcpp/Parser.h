// fhicl::detail::Parser: builds the configuration tree of a whole document
// from the lexer's tokens. It applies definitions in order (later ones
// override earlier ones; dotted and indexed keys reach into earlier values),
// keeps BEGIN_PROLOG ... END_PROLOG definitions for references only, and
// resolves @local::, @table:: and @sequence:: references against everything
// defined before them at the top level.
#ifndef fhiclcpp_Parser_h
#define fhiclcpp_Parser_h

#include "fhiclcpp/KeyPath.h"
#include "fhiclcpp/Lexer.h"
#include "fhiclcpp/Value.h"

#include <optional>
#include <set>
#include <string>

namespace fhicl::detail {

class Parser {
 public:
  explicit Parser(Lexer& lexer);

  // The top-level table of the document, without prolog definitions.
  // Throws fhicl::exception naming the location of the first error.
  Value parseDocument();

 private:
  Token const& peek();
  Token take();
  Token expect(Tok kind, std::string const& what);
  [[noreturn]] void unexpected(Token const& t, std::string const& expected);

  void topLevelItem();
  void definition(Value& table, bool topLevel, int depth);
  void assign(Value& table, KeyPath const& path, Value v, bool topLevel, Location const& at);
  void erase(Value& table, KeyPath const& path, bool topLevel);
  void spliceTable(Value& table, bool topLevel, Location const& at);

  Value value(int depth);
  Value atom(Token const& t);
  Value tableBody(Location const& open, int depth);
  Value sequenceBody(Location const& open, int depth);
  // The value named by the path after "@<kind>::", copied.
  Value reference(std::string const& kind);

  Lexer& lexer_;
  std::optional<Token> ahead_;
  Value root_;
  std::set<std::string> prologNames_;
  bool inProlog_ = false;
  bool seenMain_ = false;
};

}  // namespace fhicl::detail

#endif
