// Reading configuration documents: the language, prologs, references,
// overrides, #include on the search path, the errors with their places, and
// the limits on the nesting and expanded size of a document.
#include "fhiclcpp/Parser.h"
#include "fhiclcpp/ParameterSet.h"
#include "fhiclcpp/exception.h"
#include "fhiclcpp/make_ParameterSet.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using fhicl::ParameterSet;

// Holds one accepted document. The name only labels a failure, through SCOPED_TRACE, so a broken
// case can be told from its neighbours in the same table.
struct DocCase {
  char const* name;
  std::string doc;
  char const* compact;  // expected to_string() of the whole document
};

// An exception is turned into an ordinary failure that carries its message, and EXPECT_EQ does not
// stop the function, so one bad case never hides the ones after it in the calling loop.
void expectReads(DocCase const& c) {
  SCOPED_TRACE(c.name);
  try {
    // The comparison is on text, so it pins the order of members, the quoting and the spelling of
    // numbers, which an equality of sets would not show.
    EXPECT_EQ(ParameterSet::make(c.doc).to_string(), c.compact);
  } catch (cet::exception const& e) {
    ADD_FAILURE() << e.what();
  }
}

// Covers definitions, overrides, erasure, prologs and references by writing the resulting tree
// back as one line.
TEST(FhiclDocument, ReadsToExpectedTree) {
  // Redefinition and erasure differ in where the member ends up. "a: 1 b: 2 a: 3" overwrites a in
  // its first place and gives "a:3 b:2", while erasing a and defining it again puts it behind the
  // others. Bare words come back as quoted strings, so s is written "s", and numbers keep their
  // source spelling, so 007 stays 007. In single quotes a backslash is an ordinary character,
  // which is why it comes back doubled.
  DocCase const cases[] = {
      {"later definition wins", "a: 1 a: 2", "a:2"},
      {"redefinition keeps its place", "a: 1 b: 2 a: 3", "a:3 b:2"},
      {"erased then defined again goes last", "a: 1 b: 2 c: 3 a: @erase a: 4", "b:2 c:3 a:4"},
      {"comments", "a: 1 # x: 2\n// y: 3\nb: 2// z\nc: 3#w", "a:1 b:2 c:3"},
      {"include not first on line is a comment", "a: 1 #include \"nope.fcl\"", "a:1"},
      {"nested table and sequence", "p: { q: [1, [2, 3], {r: s}] e: {} f: [] }",
       "p:{q:[1,[2,3],{r:\"s\"}] e:{} f:[]}"},
      {"strings", R"(a: "q\"b\\s\n\t" b: 'lit\n"x"' c: ident d: "")",
       R"(a:"q\"b\\s\n\t" b:"lit\\n\"x\"" c:"ident" d:"")"},
      {"number spellings kept", "a: 0x1F b: -1.5e3 c: +inf d: 007 e: .5 f: 1. g: -infinity",
       "a:0x1F b:-1.5e3 c:+inf d:007 e:.5 f:1. g:-infinity"},
      {"nil and booleans", "a: nil b: @nil c: true d: false", "a:nil b:nil c:true d:false"},
      {"dotted override reaches in", "p: {x: {y: 1 z: 2}} p.x.y: 5", "p:{x:{y:5 z:2}}"},
      {"dotted override creates tables", "p: {} p.q.r: 1 n.m: 2", "p:{q:{r:1}} n:{m:2}"},
      {"indexed override", "s: [1, 2, {v: 3}] s[1]: 9 s[2].v: 4", "s:[1,9,{v:4}]"},
      {"dotted key inside a table", "p: { a.b: 1 a.c: 2 }", "p:{a:{b:1 c:2}}"},
      {"erase", "a: 1 b: 2 c: {d: 1 e: 2} b: @erase c.d: @erase", "a:1 c:{e:2}"},
      {"prolog is hidden", "BEGIN_PROLOG a: 1 END_PROLOG b: @local::a", "b:1"},
      {"two prologs",
       "BEGIN_PROLOG a: 1 END_PROLOG BEGIN_PROLOG b: @local::a END_PROLOG c: @local::b", "c:1"},
      {"main redefinition leaves the prolog", "BEGIN_PROLOG a: 1 END_PROLOG a: 2", "a:2"},
      {"dotted key into a prolog-only name starts a main table",
       "BEGIN_PROLOG t: {x: 1} END_PROLOG t.y: 2 c: @local::t", "t:{y:2} c:{y:2}"},
      {"dotted override of a prolog value inside a prolog stays in the prolog",
       "BEGIN_PROLOG t: {x: 1} END_PROLOG BEGIN_PROLOG t.y: 2 END_PROLOG c: @local::t",
       "c:{x:1 y:2}"},
      {"reference with path and index",
       "BEGIN_PROLOG t: {s: [{v: 7}, 8]} END_PROLOG x: @local::t.s[0].v y: @local::t.s[1]",
       "x:7 y:8"},
      {"reference to main definition", "a: {b: 1} c: @local::a.b", "a:{b:1} c:1"},
      {"reference is a copy", "a: {x: 1} b: @local::a a.x: 2", "a:{x:2} b:{x:1}"},
      {"table splice then override", "BEGIN_PROLOG d: {a: 1 b: 2} END_PROLOG m: { @table::d b: 3 }",
       "m:{a:1 b:3}"},
      {"later member overrides splice", "d: {a: 1} m: { a: 0 @table::d }", "d:{a:1} m:{a:1}"},
      {"top-level table splice", "BEGIN_PROLOG d: {a: 1} END_PROLOG @table::d", "a:1"},
      {"sequence splice",
       "BEGIN_PROLOG s: [1, 2] e: [] END_PROLOG q: [0, @sequence::s, @sequence::e, 3]",
       "q:[0,1,2,3]"},
      {"job shape",
       "BEGIN_PROLOG\n"
       "huff_default: { module_type: TarnCompression table_file: \"table.txt\" use_diffs: false }\n"
       "END_PROLOG\n"
       "physics: {\n"
       "  producers: { huff: @local::huff_default }\n"
       "  p1: [huff]\n"
       "  trigger_paths: [p1]\n"
       "}\n"
       "physics.producers.huff.use_diffs: true\n",
       "physics:{producers:{huff:{module_type:\"TarnCompression\" table_file:\"table.txt\" "
       "use_diffs:true}} p1:[\"huff\"] trigger_paths:[\"p1\"]}"},
  };
  for (auto const& c : cases) expectReads(c);
}

// Complex numbers, sequences extended by index, dotted keys into names that
// only the prolog defines, and binding modifiers.
TEST(FhiclDocument, ReadsNewerRulesToExpectedTree) {
  // Two results need tracing. In "a @protect_ignore: 1 a @protect_error: 2 a: 3" the second
  // definition is ignored together with its modifier, so the third is ignored too instead of
  // refused. In the protected element case s[0].v: 9 is ignored, s[1]: 3 is set and s[2]: 4
  // appends at length 2; the erasure of s[1] then counts as a change of the whole sequence, which
  // holds the protected s[0].v, and is ignored, leaving [{v:1},3,4].
  DocCase const cases[] = {
      {"complex number", "x: (5,6)", "x:(5,6)"},
      {"complex parts in every number form, blanks dropped",
       "a: ( -1.5e3 , 0x1F ) b: (+inf,-infinity) c: (.5,1.) d: (007,-0)",
       "a:(-1.5e3,0x1F) b:(+inf,-infinity) c:(.5,1.) d:(007,-0)"},
      {"complex numbers in sequences and references",
       "BEGIN_PROLOG z: (1,2) END_PROLOG s: [(3,4), @local::z]", "s:[(3,4),(1,2)]"},
      {"index equal to the length appends", "seq: [1,2,3] seq[3]: 4", "seq:[1,2,3,4]"},
      {"appending one at a time", "s: [] s[0]: a s[1]: b s[0]: c", "s:[\"c\",\"b\"]"},
      {"appended element with a dotted rest is a table", "t: {s: [{a: 1}]} t.s[1].b: 2",
       "t:{s:[{a:1},{b:2}]}"},
      {"prolog value copied into a main table of the same name",
       "BEGIN_PROLOG t: {a: 11 b: 12} END_PROLOG t.a: @local::t.b", "t:{a:12}"},
      {"prolog value untouched by the main table",
       "BEGIN_PROLOG t: {a: 1 b: 2} END_PROLOG x: @local::t t.a: 5 y: @local::t",
       "t:{a:5} x:{a:1 b:2} y:{a:5}"},
      {"dotted erasure into a prolog-only name erases nothing",
       "BEGIN_PROLOG t: {a: 1 b: 2} END_PROLOG t.a: @erase x: @local::t", "x:{a:1 b:2}"},
      {"protect_ignore", "a @protect_ignore: 1 a: 2 b: 3 a: @erase", "a:1 b:3"},
      {"protect_ignore before protect_error", "a @protect_ignore: 1 a @protect_error: 2 a: 3",
       "a:1"},
      {"protected table protects its members",
       "t @protect_ignore: {x: 1} t.x: 2 t.y: 3 t.x: @erase t: {}", "t:{x:1}"},
      {"protected member protects the tables holding it",
       "t: {x @protect_ignore: 1 y: 2} t.x: 5 t.y: 6 t: {} t.z: 7", "t:{x:1 y:6 z:7}"},
      {"dotted key protects its last step only", "t.a @protect_ignore: 1 t.a: 2 t.b: 3",
       "t:{a:1 b:3}"},
      {"protected element of a sequence",
       "s: [{v @protect_ignore: 1}, 2] s[0].v: 9 s[1]: 3 s[2]: 4 s[1]: @erase", "s:[{v:1},3,4]"},
      {"protection inside a table that is set by a dotted key",
       "p.q: {r @protect_ignore: 1} p.q.r: 2 p: 0", "p:{q:{r:1}}"},
      {"spliced member does not override a protected one",
       "d: {a: 5 b: 6} m: {a @protect_ignore: 1 @table::d}", "d:{a:5 b:6} m:{a:1 b:6}"},
      {"a copy of a protected binding is not protected",
       "a @protect_error: {x: 1} b: @local::a b.x: 2", "a:{x:1} b:{x:2}"},
      {"prolog protection holds within the prologs only",
       "BEGIN_PROLOG a @protect_ignore: 1 END_PROLOG BEGIN_PROLOG a: 2 END_PROLOG "
       "b: @local::a a: 3",
       "a:3 b:1"},
  };
  for (auto const& c : cases) expectReads(c);
}

// A table as a plain list searched from the front: what the tables of a
// document do, however many members they have.
struct ListTable {
  // Pairs of name and value text, with each name at most once because set() looks before it
  // appends. Their order is the order the parser's output must show.
  std::vector<std::pair<std::string, std::string>> members;

  // Linear search, returning members.end() when the name is absent. The return type is deduced, so
  // this body has to stand before set() and erase(), which use it.
  auto find(std::string const& name) {
    return std::find_if(members.begin(), members.end(),
                        [&](auto const& m) { return m.first == name; });
  }
  // Overwrites in place or appends at the back, which is the rule the parser follows for a
  // redefined and for a new member.
  void set(std::string const& name, std::string const& value) {
    auto it = find(name);
    if (it != members.end()) {
      it->second = value;
    } else {
      members.emplace_back(name, value);
    }
  }
  // Erasing a name that is not there does nothing. The random documents do contain such erasures,
  // and the parser has to accept them the same way.
  void erase(std::string const& name) {
    auto it = find(name);
    if (it != members.end()) members.erase(it);
  }
  // "a:1 b:2", in order or in the opposite order.
  std::string written(bool reversed = false) const {
    std::string out;
    // The separator goes before every member but the first, and "first" is recognised by the
    // output still being empty.
    auto write = [&](auto const& m) { out += (out.empty() ? "" : " ") + m.first + ":" + m.second; };
    if (reversed) {
      std::for_each(members.rbegin(), members.rend(), write);
    } else {
      std::for_each(members.begin(), members.end(), write);
    }
    return out;
  }
};

// Random definitions and erasures of n names, at the top level and through
// dotted keys in the table t: mostly definitions, then mostly erasures, then
// definitions again, so that names come back after being erased.
TEST(FhiclDocument, WideTablesReadAsPlainLists) {
  // The standard fixes the output of mt19937 for a given seed, and the draws are reduced with a
  // plain % and not with a library distribution, so the same documents are built on every run and
  // every standard library.
  std::mt19937 random(7321);
  // With 10 names no table reaches the 16 members from which tables keep an index of their names;
  // 100 and 4000 are meant to go past that, so both ways of finding a member are compared with the
  // list.
  for (std::size_t const n : {10, 100, 4000}) {
    SCOPED_TRACE("names: " + std::to_string(n));
    ListTable top, t;
    // Defining t up front makes it the first member of the document, which the expected text below
    // relies on, and keeps it in the output even if it ends up empty.
    std::string doc = "t: {}\n";
    for (std::size_t op = 0; op < 8 * n; ++op) {
      // The middle three eighths of the operations mostly erase. For n = 10 that is operations 30
      // to 59, with mainly definitions in 0 to 29 and again in 60 to 79.
      bool const erasing = op >= 3 * n && op < 6 * n;
      // Each draw is made in its own statement. Two draws within one expression could be evaluated
      // in either order, and the document would then depend on the compiler.
      std::string const name = "k" + std::to_string(random() % n);
      bool const inner = random() % 2 == 0;
      // The text and the list are changed by the same step, so this reference must name the table
      // that the "t." prefix below selects.
      ListTable& table = inner ? t : top;
      doc += (inner ? "t." : "") + name + ": ";
      // Seven in ten operations erase during the erasing phase and two in ten otherwise, so every
      // phase mixes both kinds.
      if (random() % 10 < (erasing ? 7u : 2u)) {
        doc += "@erase\n";
        table.erase(name);
      } else {
        // The operation number serves as the value. It is unique in the document, so a value left
        // over from an earlier definition of the same name cannot pass for the current one.
        doc += std::to_string(op) + "\n";
        table.set(name, std::to_string(op));
      }
    }
    // t comes first because it was defined first. The blank after it is written only when other
    // members follow.
    std::string const compact =
        "t:{" + t.written() + "}" + (top.members.empty() ? "" : " ") + top.written();
    try {
      ParameterSet const p = ParameterSet::make(doc);
      EXPECT_EQ(p.to_string(), compact);
      // Holds the same members in the opposite order at both levels. Reading it must give an equal
      // set, which shows that equality does not depend on member order; the to_string() check
      // above is the one that covers order.
      std::string const reversed = top.written(true) + " t:{" + t.written(true) + "}";
      EXPECT_EQ(ParameterSet::make(reversed), p);
    } catch (fhicl::exception const& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Prolog definitions leave the set when the document ends, however many
// there are; those defined again after the prolog stay where they were.
TEST(FhiclDocument, WidePrologLeavesOnlyWhatIsDefinedAgain) {
  // Large enough that removing the prolog's names one by one, and keeping the others in place,
  // runs over a wide table.
  int const n = 3000;
  std::string doc = "BEGIN_PROLOG\n";
  for (int i = 0; i < n; ++i) doc += "p" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  doc += "END_PROLOG\n";
  // Defines every seventh name again, going down from p2999 to p3. The descending order matters:
  // if these members were moved to the end, they would come out in this order and not in the
  // ascending one expected below.
  for (int i = n - 1; i >= 0; i -= 7) doc += "p" + std::to_string(i) + ": x\n";
  // p5 is not among the redefined names, since those have a remainder of 3 when divided by 7. It
  // therefore exists in the prolog only, and the reference has to find the value there.
  doc += "last: @local::p5\n";
  std::string expected;
  // (3000 - 1) % 7 is 3, the lowest index the descending loop above reaches, so this loop visits
  // the same names p3, p10 ... p2999 in ascending order.
  for (int i = (n - 1) % 7; i < n; i += 7) expected += "p" + std::to_string(i) + ":\"x\" ";
  EXPECT_EQ(ParameterSet::make(doc).to_string(), expected + "last:5");
}

// Holds one refused document, with the error category and a piece of the message it must produce.
struct ErrorCase {
  char const* name;
  std::string doc;
  fhicl::error kind;
  char const* fragment;  // part of the message, usually naming the place
};

// Succeeds only if a fhicl::exception of the right category is thrown. An exception of another
// type is not caught here; it leaves the function and fails the whole test.
void expectError(ErrorCase const& c) {
  SCOPED_TRACE(c.name);
  try {
    ParameterSet::make(c.doc);
    // Reached only when make() returns normally, so a document that is wrongly accepted fails and
    // does not pass silently.
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), c.kind) << e.what();
    // A substring is searched for, so a case can pin just the part of the message that matters and
    // leave the rest free to change.
    EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
  }
}

TEST(FhiclDocument, RejectsWithPlaceAndKind) {
  // Places are file:line:column, counted from 1. In "a: [1, 2,]" the ']' stands in column 10, so
  // the error names the bracket and not the comma. In the nesting case the first '[' is in column
  // 4, so the 201st, the first one over the limit, is in column 204 and the thousands after it
  // don't matter. The document with a NUL byte is built with an explicit length of 5, because a
  // plain C string would end before that byte.
  ErrorCase const cases[] = {
      {"trailing comma", "a: [1, 2,]", fhicl::parse_error,
       "trailing ',' before ']' at <string>:1:10"},
      {"missing separator", "a: 1\nb: [1 2]", fhicl::parse_error,
       "expected ',' or ']', found '2' at <string>:2:7"},
      {"missing colon", "a 1", fhicl::parse_error, "expected ':' after key \"a\", found '1'"},
      {"comma in a table", "a: {b: 1, c: 2}", fhicl::parse_error, "expected a key name, found ','"},
      {"unterminated string", "a: \"abc\nb: 1", fhicl::parse_error,
       "unterminated string at <string>:1:4"},
      {"unknown escape", R"(a: "x\q")", fhicl::parse_error,
       "unknown escape \\q in string at <string>:1:6"},
      {"bad character", "a: 1 ; b: 2", fhicl::parse_error,
       "unexpected character ';' at <string>:1:6"},
      {"unquoted non-name", "a: b.c", fhicl::parse_error, "invalid value 'b.c'"},
      {"malformed key", "a..b: 1", fhicl::parse_error, "malformed key \"a..b\""},
      {"number too large", "a: 1e999", fhicl::parse_error, "number 1e999 is out of range"},
      {"unclosed table", "a: { b: 1", fhicl::parse_error, "'{' is never closed at <string>:1:4"},
      {"unclosed sequence", "a: [1, 2", fhicl::parse_error, "'[' is never closed at <string>:1:4"},
      {"missing value", "a: }", fhicl::parse_error, "expected a value, found '}'"},
      {"unknown reference", "a: @local::nope", fhicl::cant_find,
       "@local::nope names nothing defined before it at <string>:1:12"},
      {"reference before definition", "a: @local::b b: 1", fhicl::cant_find,
       "@local::b names nothing"},
      {"reference inside the table being built", "t: { a: 1 b: @local::t.a }", fhicl::cant_find,
       "@local::t.a"},
      {"table splice of a number", "x: 1 t: { @table::x }", fhicl::type_mismatch,
       "@table::x names the number 1, not a table"},
      {"sequence splice of a table", "x: {} t: [@sequence::x]", fhicl::type_mismatch,
       "not a sequence"},
      {"table splice in a sequence", "x: {} t: [@table::x]", fhicl::parse_error, "@table::"},
      {"prolog after definitions", "a: 1\nBEGIN_PROLOG b: 2 END_PROLOG", fhicl::parse_error,
       "BEGIN_PROLOG after other definitions (prologs must come first) at <string>:2:1"},
      {"prolog not closed", "BEGIN_PROLOG a: 1", fhicl::parse_error,
       "BEGIN_PROLOG without END_PROLOG"},
      {"stray END_PROLOG", "a: 1 END_PROLOG", fhicl::parse_error,
       "END_PROLOG without BEGIN_PROLOG"},
      {"prolog inside a table", "t: { BEGIN_PROLOG }", fhicl::parse_error, "only at the top level"},
      {"override through a number", "a: 1 a.b: 2", fhicl::cant_insert,
       "cannot set key \"a.b\": \"a\" is not a table at <string>:1:6"},
      {"override of a missing element", "s: [1] s[3]: 2", fhicl::cant_insert,
       "\"s[3]\" does not exist"},
      {"nesting too deep", "a: " + std::string(5000, '['), fhicl::parse_error,
       "tables and sequences nested more than 200 deep at <string>:1:204"},
      {"nul byte", std::string("a: 1\0", 5), fhicl::parse_error, "unexpected character byte 0x00"},
  };
  for (auto const& c : cases) expectError(c);
}

TEST(FhiclDocument, RejectsNewerRulesWithPlaceAndKind) {
  // A protection error names two places, the protected definition and the one refused. In "t
  // @protect_ignore: {x @protect_error: 1}" followed by "t.x: 2", both protections cover t.x; the
  // error wins and names x at 1:21, not t at 1:1. Erasing s[0] is refused because of s[1].v, since
  // the erasure would move that element to index 0. For a malformed complex number the place is
  // its '(' even though the message tells what was found further on.
  ErrorCase const cases[] = {
      {"complex without imaginary part", "x: (5,)", fhicl::parse_error,
       "malformed complex number: expected (real, imaginary) on one line, found ')' at "
       "<string>:1:4"},
      {"complex without comma", "x: (5 6)", fhicl::parse_error, "malformed complex number"},
      {"complex over two lines", "x: (5,\n6)", fhicl::parse_error, "malformed complex number"},
      {"complex never closed", "x: (5,6", fhicl::parse_error, "found end of input"},
      {"complex of a name", "x: (a,1)", fhicl::parse_error,
       "invalid complex number (a,1) (both parts must be numbers) at <string>:1:4"},
      {"complex part out of range", "x: (1,1e999)", fhicl::parse_error,
       "complex number (1,1e999) is out of range"},
      {"index past the length", "seq: [1,2,3]\nseq[5]: 4", fhicl::cant_insert,
       "cannot set key \"seq[5]\": \"seq[5]\" does not exist (\"seq\" has 3 elements; an "
       "index equal to the length appends one) at <string>:2:1"},
      {"index past the length in a table", "t: {s: []} t.s[1].x: 4", fhicl::cant_insert,
       "cannot set key \"t.s[1].x\": \"t.s[1]\" does not exist"},
      {"appended element indexed again", "s: [] s[0][0]: 1", fhicl::cant_insert,
       "\"s[0]\" does not exist"},
      {"main table of a prolog name lacks the prolog's members",
       "BEGIN_PROLOG t: {a: 11 b: 12} END_PROLOG t.a: 7 x: @local::t.b", fhicl::cant_find,
       "@local::t.b names nothing defined before it at <string>:1:60"},
      {"index into a prolog-only name", "BEGIN_PROLOG s: [1] END_PROLOG s[0]: 2",
       fhicl::cant_insert, "cannot set key \"s[0]\": \"s\" is defined only in the prolog"},
      {"protect_error", "a @protect_error: 1\na: 2", fhicl::cant_insert,
       "cannot change key \"a\": \"a\" is protected by @protect_error at <string>:1:1; "
       "refused at <string>:2:1"},
      {"protect_error against erasure", "a @protect_error: 1\n\na: @erase", fhicl::cant_insert,
       "\"a\" is protected by @protect_error at <string>:1:1; refused at <string>:3:1"},
      {"protect_error of a table against a member", "t @protect_error: {x: 1}\nt.y: 2",
       fhicl::cant_insert,
       "cannot change key \"t.y\": \"t\" is protected by @protect_error at <string>:1:1; "
       "refused at <string>:2:1"},
      {"protect_error of a member against its table", "t: {x @protect_error: 1}\nt: {}",
       fhicl::cant_insert,
       "cannot change key \"t\": \"t.x\" is protected by @protect_error at <string>:1:5"},
      {"protect_error wins over protect_ignore", "t @protect_ignore: {x @protect_error: 1}\nt.x: 2",
       fhicl::cant_insert,
       "\"t.x\" is protected by @protect_error at <string>:1:21; refused at <string>:2:1"},
      {"protect_error inside a table body", "t: { a @protect_error: 1 a: 2 }", fhicl::cant_insert,
       "cannot change key \"a\": \"a\" is protected by @protect_error at <string>:1:6; refused "
       "at <string>:1:26"},
      {"erasing an element before a protected one", "s: [1, {v @protect_error: 2}]\ns[0]: @erase",
       fhicl::cant_insert, "\"s[1].v\" is protected by @protect_error"},
      {"protect_error in the prolog", "BEGIN_PROLOG a @protect_error: 1 a: 2 END_PROLOG",
       fhicl::cant_insert,
       "protected by @protect_error at <string>:1:14; refused at <string>:1:34"},
      {"splice over a protected member", "d: {a: 5}\nm: {a @protect_error: 1 @table::d}",
       fhicl::cant_insert, "cannot change key \"a\": \"a\" is protected by @protect_error"},
      {"unknown modifier", "a @protect: 1", fhicl::parse_error,
       "unknown binding modifier @protect after key \"a\" (expected @protect_ignore or "
       "@protect_error) at <string>:1:3"},
      {"modifier before @erase", "a @protect_ignore: @erase", fhicl::parse_error,
       "@erase cannot follow a binding modifier (key \"a\") at <string>:1:20"},
  };
  for (auto const& c : cases) expectError(c);
}

// Files in a scratch directory, with FHICL_FILE_PATH set or unset per test
// and restored afterwards.
class FhiclIncludes : public ::testing::Test {
 protected:
  // Gives each test an empty directory of its own and an unset FHICL_FILE_PATH, so the caller's
  // environment cannot change which files are found.
  void SetUp() override {
    // mkdtemp needs the name to end in six X characters and overwrites them in place, so the
    // string must be writable; afterwards it holds the real directory name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "fhicl-test-XXXXXX").string();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
    // directory.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The value is copied before the variable is removed, because the pointer from getenv may not
    // be valid once the environment changes.
    if (char const* old = std::getenv("FHICL_FILE_PATH")) saved_ = old;
    ::unsetenv("FHICL_FILE_PATH");
  }
  void TearDown() override {
    // An unset variable and an empty one are different states, and each is restored as it was.
    if (saved_) {
      ::setenv("FHICL_FILE_PATH", saved_->c_str(), 1);
    } else {
      ::unsetenv("FHICL_FILE_PATH");
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not fail a test that passed.
    std::filesystem::remove_all(dir_, ec);
  }

  // Creates the directories named in `name` as needed, so "conf/sub/part.fcl" works directly, and
  // returns the full path. A second call with the same name replaces the file's text.
  std::string write(std::string const& name, std::string const& text) {
    std::filesystem::path p = dir_ / name;
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so it is complete before a test reads it.
    std::ofstream(p) << text;
    return p.string();
  }
  // Builds a path in the scratch directory without touching the disk, so it also serves for files
  // that must not exist and for the names expected in messages.
  std::string path(std::string const& name) const { return (dir_ / name).string(); }

  // The error of reading `file`, or nullopt if it reads.
  static std::optional<fhicl::exception> errorOf(std::string const& file) {
    // Returns a copy of the exception, so a test can check its category and text after the catch
    // block is over. Callers must test for nullopt before using it.
    try {
      ParameterSet::makeFromFile(file);
    } catch (fhicl::exception const& e) {
      return e;
    }
    return std::nullopt;
  }

  std::filesystem::path dir_;
  // Stays nullopt if the variable was not set when the test began.
  std::optional<std::string> saved_;
};

TEST_F(FhiclIncludes, FoundOnSearchPathInOrder) {
  // Two files share the name defaults.fcl and differ in bits. Since inc comes before other in the
  // search path, the expected result has 12 and not 99.
  write("inc/defaults.fcl", "BEGIN_PROLOG\nhuff: { table_file: \"t.txt\" bits: 12 }\nEND_PROLOG\n");
  write("other/defaults.fcl", "BEGIN_PROLOG\nhuff: { bits: 99 }\nEND_PROLOG\n");
  // The order of the includes matters. defaults.fcl holds a prolog, and more.fcl defines extra in
  // the main document, so the other order would put BEGIN_PROLOG after a definition, which is
  // refused.
  write("jobs/job.fcl",
        "#include \"defaults.fcl\"\n"
        "  #include \"more.fcl\"   # indented, with a comment\n"
        "p: @local::huff\n");
  write("inc/more.fcl", "extra: 1\n");
  ::setenv("FHICL_FILE_PATH", (path("jobs") + "::" + path("inc") + ":" + path("other")).c_str(), 1);

  // The bare name is itself looked up on the search path, which also has an empty entry between
  // jobs and inc; the entries behind it must still be used. huff does not appear in the result
  // because only the prolog defines it.
  ParameterSet const p = ParameterSet::makeFromFile("job.fcl");
  EXPECT_EQ(p.to_string(), "extra:1 p:{table_file:\"t.txt\" bits:12}");

  ParameterSet viaFree;
  // The free function must find the file the same way and give the same set.
  fhicl::make_ParameterSet("job.fcl", viaFree);
  EXPECT_EQ(viaFree, p);

  // Text given in code follows includes on the same path.
  EXPECT_EQ(ParameterSet::make("#include \"more.fcl\"\nx: @local::extra").to_string(),
            "extra:1 x:1");
}

TEST_F(FhiclIncludes, WithoutSearchPathLooksBesideIncluderThenHere) {
  // With the variable unset, "sub/part.fcl" resolves against conf, the directory of the file that
  // includes it.
  write("conf/job.fcl", "#include \"sub/part.fcl\"\n");
  // The inner include is an absolute path and is taken as it stands, whatever directory the
  // including file is in.
  write("conf/sub/part.fcl", "#include \"" + path("abs.fcl") + "\"\nb: 2\n");
  write("abs.fcl", "a: 1\n");
  EXPECT_EQ(ParameterSet::makeFromFile(path("conf/job.fcl")).to_string(), "a:1 b:2");

  // With the variable set, the includer's directory is no longer searched.
  ::setenv("FHICL_FILE_PATH", path("elsewhere").c_str(), 1);
  // The job file is named by its absolute path and still opens; only its include fails, because
  // the directory now on the path holds no such file. The error is placed at the directive, not in
  // the missing file.
  auto const e = errorOf(path("conf/job.fcl"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->categoryCode(), fhicl::cant_find);
  EXPECT_NE(std::string(e->what()).find("can't find configuration file \"sub/part.fcl\""),
            std::string::npos)
      << e->what();
  EXPECT_NE(std::string(e->what()).find("at " + path("conf/job.fcl") + ":1:1"), std::string::npos)
      << e->what();
}

TEST_F(FhiclIncludes, ErrorsNameFileLineAndIncludeChain) {
  write("a.fcl", "x: 1\n#include \"b.fcl\"\n");
  write("b.fcl", "\n\ny: [1,]\n");
  auto e = errorOf(path("a.fcl"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->categoryCode(), fhicl::parse_error);
  EXPECT_NE(std::string(e->what()).find("at " + path("b.fcl") + ":3:7 (included from " +
                                        path("a.fcl") + ":2)"),
            std::string::npos)
      << e->what();

  write("loop1.fcl", "#include \"loop2.fcl\"\n");
  write("loop2.fcl", "z: 1\n#include \"loop1.fcl\"\n");
  e = errorOf(path("loop1.fcl"));
  ASSERT_TRUE(e);
  EXPECT_NE(
      std::string(e->what()).find("circular #include of \"loop1.fcl\" at " + path("loop2.fcl") +
                                  ":2:1 (included from " + path("loop1.fcl") + ":1)"),
      std::string::npos)
      << e->what();

  write("bad.fcl", "#include nope.fcl\n");
  e = errorOf(path("bad.fcl"));
  ASSERT_TRUE(e);
  EXPECT_NE(std::string(e->what()).find("malformed #include"), std::string::npos) << e->what();

  // Here the file asked for is itself missing, so the message has no include to point to and must
  // name the path.
  e = errorOf(path("missing.fcl"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->categoryCode(), fhicl::cant_find);
  EXPECT_NE(std::string(e->what()).find(path("missing.fcl")), std::string::npos) << e->what();
}

// A line starting with #include is a directive; it needs a blank and a quoted
// name, whether or not the file exists.
TEST_F(FhiclIncludes, DirectiveNeedsABlankAndAQuotedName) {
  // The documents of this test are given as strings and have no directory of their own, so a.fcl
  // can be found only through the variable set next.
  write("a.fcl", "a: 1\n");
  ::setenv("FHICL_FILE_PATH", dir_.c_str(), 1);
  // Where a '#' starts a comment instead of a directive, nothing is included and the result has no
  // a. The documents name an existing file, so an include that was wrongly followed would show up
  // as a:1.
  DocCase const reads[] = {
      {"blank", "#include \"a.fcl\"\nb: 2", "a:1 b:2"},
      {"tab, indented, comment after", "  #include\t\"a.fcl\" // x\nb: 2", "a:1 b:2"},
      {"hash and word apart is a comment", "# include \"a.fcl\"\nb: 2", "b:2"},
      {"after other text is a comment", "b: 2 #include\"a.fcl\"", "b:2"},
      {"doubled hash is a comment", "##include \"a.fcl\"\nb: 2", "b:2"},
  };
  for (auto const& c : reads) expectReads(c);
  // The first two cases give the same message although only one of the files exists, which shows
  // that the form of the directive is checked before the file is looked for.
  ErrorCase const fails[] = {
      {"no blank, file exists", "#include\"a.fcl\"\nb: 2", fhicl::parse_error,
       "malformed #include: expected a blank, then a file name in double quotes, after "
       "#include at <string>:1:1"},
      {"no blank, no such file", "b: 1\n#include\"nope.fcl\"", fhicl::parse_error,
       "malformed #include: expected a blank, then a file name in double quotes, after "
       "#include at <string>:2:1"},
      {"glued word", "#includea.fcl\n", fhicl::parse_error, "malformed #include"},
      {"nothing after", "#include", fhicl::parse_error, "malformed #include"},
      {"no quotes", "#include a.fcl", fhicl::parse_error,
       "malformed #include: expected a file name in double quotes"},
  };
  for (auto const& c : fails) expectError(c);
}

// Protections hold across included files, and the refusal names the file
// and line of both definitions.
TEST_F(FhiclIncludes, ProtectionErrorNamesBothFiles) {
  write("shared.fcl", "huff @protect_error: { bits: 12 }\n");
  // The override changes only a member, yet the error names huff, since the protection was written
  // on the table that holds bits.
  write("job.fcl", "#include \"shared.fcl\"\nhuff.bits: 9\n");
  auto const e = errorOf(path("job.fcl"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->categoryCode(), fhicl::cant_insert);
  EXPECT_NE(
      std::string(e->what()).find("cannot change key \"huff.bits\": \"huff\" is protected by "
                                  "@protect_error at " +
                                  path("shared.fcl") + ":1:1 (included from " + path("job.fcl") +
                                  ":1); refused at " + path("job.fcl") + ":2:1"),
      std::string::npos)
      << e->what();
}

TEST_F(FhiclIncludes, SameFileMayBeIncludedTwiceInSequence) {
  write("common.fcl", "n: 1\n");
  // The definitions run in the order n: 1, n: 2, n: 1, so the result 1 proves that the second
  // include was read again. Only a file still being read counts as circular.
  write("job.fcl", "#include \"common.fcl\"\nn: 2\n#include \"common.fcl\"\n");
  EXPECT_EQ(ParameterSet::makeFromFile(path("job.fcl")).get<int>("n"), 1);
}

// Documents at and just past the limits on nesting and expanded size.

using fhicl::detail::maxExpandedBytes;
using fhicl::detail::maxNesting;

// Gives an empty string when n is 0 or less.
std::string repeat(std::string const& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "[[...]]" (n deep) and "{a: {a: ... {x: 1}}}" (the innermost table n deep).
std::string sequences(int n) {
  return repeat("[", n) + repeat("]", n);
}
std::string tables(int n) {
  // Writes n - 1 outer tables around {x: 1}: for n = 3 this is "{a: {a: {x: 1}}}". n must be at
  // least 1, because the innermost table is always there.
  return repeat("{a: ", n - 1) + "{x: 1}" + repeat("}", n - 1);
}

// "a.a.a": a key of n steps.
std::string dotted(int n) {
  // As a top-level key, n steps put the value n - 1 deep. 201 steps therefore reach exactly the
  // limit of 200, and 202 steps pass it.
  return "a" + repeat(".a", n - 1);
}

// t0: {x: 1}  t1: {t: @local::t0}  t2: {t: @local::t1} ...: n definitions,
// one a line, t<k> nested k + 1 deep although no table is written nested.
std::string localChain(int n) {
  std::string out = "t0: {x: 1}\n";
  // Each line adds one table around a copy of the line before, so t199, the last of
  // localChain(200), is 200 deep, and one more line is too deep.
  for (int k = 1; k < n; ++k)
    out += "t" + std::to_string(k) + ": {t: @local::t" + std::to_string(k - 1) + "}\n";
  return out;
}

// d0: [1, 1]  d1: [@local::d0, @local::d0] ...: n definitions, each twice the
// size of the one before.
std::string doublings(int n) {
  std::string out = "d0: [1, 1]\n";
  // d<k> holds 2^(k+1) ones, 4096 in the last of 12 lines and over a thousand million in the last
  // of 30, while the text grows by only one short line each time.
  for (int k = 1; k < n; ++k) {
    std::string const prev = "@local::d" + std::to_string(k - 1);
    out += "d" + std::to_string(k) + ": [" + prev + ", " + prev + "]\n";
  }
  return out;
}

// The same with splices: s<k> holds every element of s<k-1> twice.
std::string spliceDoublings(int n) {
  std::string out = "s0: [1, 1]\n";
  // The elements are spliced in, so s<k> is one flat sequence of 2^(k+1) ones. Its nesting never
  // grows, and only the size limit can stop it.
  for (int k = 1; k < n; ++k) {
    std::string const prev = "@sequence::s" + std::to_string(k - 1);
    out += "s" + std::to_string(k) + ": [" + prev + ", " + prev + "]\n";
  }
  return out;
}

// Built from the parser's constant, so the expected text follows the limit if it changes.
std::string tooDeep() {
  return "nested more than " + std::to_string(maxNesting) + " deep";
}
std::string tooLarge() {
  // Shifting right by 20 turns bytes into MiB, here 16.
  return "the configuration expands to more than " + std::to_string(maxExpandedBytes >> 20) +
         " MiB (the limit of one document)";
}

// A string that, with its value and key, fills `bytes` of the expanded size
// but for a small margin.
std::string filler(std::size_t bytes) {
  // The 4096 bytes left free take up what is counted for the value and its key. `bytes` must be at
  // least 4096, since the unsigned subtraction would otherwise wrap to a huge length.
  return "\"" + std::string(bytes - 4096, 'x') + "\"";
}

// Like ErrorCase, but the fragment owns its text: these fragments are put together at run time
// from the limits, and a plain pointer would outlive the temporary string it came from.
struct LimitCase {
  char const* name;
  std::string doc;
  fhicl::error kind;
  std::string fragment;
};

std::vector<LimitCase> tooDeepCases() {
  // Nearly all cases go just one level past the limit, and each way of getting there is tried
  // separately. Key path and copy add up: under "b." and 51 more steps the copy stands 51 deep,
  // and the copied value brings 150 levels, 201 in all. For the table splice, two written tables
  // and 199 levels in the member give 201 as well. Long keys are cut to 60 characters in messages,
  // hence the substr(0, 60).
  int const n = maxNesting;
  return {
      {"sequences written too deep", "a: " + sequences(n + 1), fhicl::parse_error,
       "tables and sequences " + tooDeep() + " at <string>:1:" + std::to_string(3 + n + 1)},
      {"tables written too deep", "a: " + tables(n + 1), fhicl::parse_error,
       "tables and sequences " + tooDeep()},
      {"a chain of copies, each one deeper", localChain(n + 1), fhicl::parse_error,
       "the copy of @local::t" + std::to_string(n - 1) + " would be " + tooDeep() +
           " at <string>:" + std::to_string(n + 1) + ":"},
      {"a chain of a thousand copies", localChain(1000), fhicl::parse_error, tooDeep()},
      {"a dotted key", dotted(n + 2) + ": 1", fhicl::parse_error,
       "the value of key \"" + dotted(n + 2).substr(0, 60) + "...\" would be " + tooDeep() +
           " at <string>:1:1"},
      {"a dotted key inside a table", "p: {" + dotted(n + 1) + ": 1}", fhicl::parse_error,
       tooDeep() + " at <string>:1:5"},
      {"a dotted key of ten thousand steps", dotted(10000) + ": 1", fhicl::parse_error, tooDeep()},
      {"a dotted key before a table", dotted(n + 1) + ": {}", fhicl::parse_error,
       "tables and sequences " + tooDeep()},
      {"an override reaching into a deep value",
       "a: " + tables(n) + "\n" + dotted(n) + ".x: {y: 1}", fhicl::parse_error,
       "tables and sequences " + tooDeep() + " at <string>:2:"},
      {"a copy landing deep under a dotted key",
       "a: " + tables(150) + "\nb." + dotted(51) + ": @local::a", fhicl::parse_error,
       "the copy of @local::a would be " + tooDeep() + " at <string>:2:"},
      {"a table splice landing too deep", "t: {m: " + tables(n - 1) + "}\nx: {y: {@table::t}}",
       fhicl::parse_error, "the members of @table::t would be " + tooDeep() + " at <string>:2:"},
      {"a sequence splice landing too deep", "s: [" + sequences(n - 1) + "]\nx: [[@sequence::s]]",
       fhicl::parse_error,
       "the elements of @sequence::s would be " + tooDeep() + " at <string>:2:"},
      {"a reference path of ten thousand steps", "a: 1 b: @local::" + dotted(10000),
       fhicl::cant_find,
       "@local::" + dotted(10000).substr(0, 60) + "... names nothing defined before it"},
  };
}

// A sequence of `length` elements, then `erasures` erasures of its first
// element: each one moves every element after it.
std::string frontErasures(int length, int erasures) {
  // With 70000 elements the first erasure moves 69999, the next 69998 and so on. After 240
  // erasures the total is 16771080, still under the limit of 16777216, and the 241st passes it.
  // 1000 elements and 500 erasures move only 374750.
  std::string doc = "s: [";
  for (int i = 0; i < length; ++i) doc += i ? ",0" : "0";
  doc += "]\n";
  for (int i = 0; i < erasures; ++i) doc += "s[0]: @erase\n";
  return doc;
}

// A protected member `levels` tables deep, each table named by a name of
// `length` letters: the protection's key holds every name on the way.
std::string protectedUnderLongNames(int levels, std::size_t length) {
  // With 100 levels of names 20000 letters long, the names in the tree take about 2 MB. The
  // protection, however, is counted with its full key at each level it is carried up through,
  // 20000 * (1 + 2 + ... + 100) or about 101 MB, and that passes the limit.
  std::string const name(length, 'n');
  return "t: " + repeat("{" + name + ": ", levels) + "{x @protect_ignore: 1}" + repeat("}", levels);
}

std::vector<LimitCase> tooLargeCases() {
  return {
      {"doubling copies", doublings(30), fhicl::parse_error, tooLarge()},
      {"doubling splices", spliceDoublings(30), fhicl::parse_error, tooLarge()},
      {"one string over the limit", "s: \"" + std::string(maxExpandedBytes, 'x') + "\"",
       fhicl::parse_error, tooLarge() + " at <string>:1:4"},
      {"copies of a large string",
       "s: " + filler(maxExpandedBytes / 2) + "\nt: @local::s\nu: @local::s", fhicl::parse_error,
       tooLarge() + " at <string>:3:12"},
      {"protections under long keys", protectedUnderLongNames(100, 20000), fhicl::parse_error,
       tooLarge()},
      {"erasures moving a long sequence again and again", frontErasures(70000, 300),
       fhicl::parse_error,
       "the erasures of sequence elements move more than 16777216 elements (the limit of one "
       "document) at <string>:"},
  };
}

// Needs no expected result, because expectAccepted compares each document with its own output.
struct Doc {
  char const* name;
  std::string doc;
};

// The deepest and largest documents the limits allow, each the twin of a
// case above.
std::vector<Doc> deepestDocs() {
  // Each depth is one less than in the refused twin: the dotted key has 201 steps where the twin
  // has 202, and the copy of 150 levels lands 50 deep where the twin puts it 51 deep. Together the
  // two lists pin the limit to the exact level.
  int const n = maxNesting;
  return {
      {"sequences written at the limit", "a: " + sequences(n)},
      {"tables written at the limit", "a: " + tables(n)},
      {"a chain of copies reaching the limit", localChain(n)},
      {"a dotted key at the limit", dotted(n + 1) + ": 1"},
      {"a dotted key inside a table at the limit", "p: {" + dotted(n) + ": 1}"},
      {"a dotted key before a table at the limit", dotted(n) + ": {}"},
      {"an override reaching to the limit", "a: " + tables(n) + "\n" + dotted(n) + ".x: 2"},
      {"a copy landing at the limit under a dotted key",
       "a: " + tables(150) + "\nb." + dotted(50) + ": @local::a"},
      {"a table splice landing at the limit", "t: {m: " + tables(n - 1) + "}\nx: {@table::t}"},
      {"a sequence splice landing at the limit",
       "s: [" + sequences(n - 1) + "]\nx: [@sequence::s]"},
      {"protections at the limit", "a: " + repeat("{a @protect_ignore: ", n - 1) +
                                       "{x @protect_error: 1}" + repeat("}", n - 1) + "\na: 2\n" +
                                       dotted(n) + ".y: 3"},
  };
}

std::vector<Doc> largestDocs() {
  // The string fills the limit but for the margin that filler() leaves, and the string with its
  // copy leaves two such margins. Both must still be accepted, so these cases would notice if the
  // parser counted much more than the text it holds.
  return {
      {"a few doublings", doublings(12)},
      {"one string just under the limit", "s: " + filler(maxExpandedBytes)},
      {"a copy of a large string", "s: " + filler(maxExpandedBytes / 2) + "\nt: @local::s"},
      {"erasures within the limit", frontErasures(1000, 500)},
  };
}

// Does the work of expectError for LimitCase, and also prints the expected fragment, which here is
// computed and cannot be read off the table.
void expectRefused(LimitCase const& c) {
  SCOPED_TRACE(c.name);
  try {
    ParameterSet::make(c.doc);
    ADD_FAILURE() << "no error";
  } catch (fhicl::exception const& e) {
    EXPECT_EQ(e.categoryCode(), c.kind) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos)
        << e.what() << "\nexpected: " << c.fragment;
  }
}

// Reads the document, and reads again the text of the set it makes: the
// limits count a written tree as they count the copies it was made with, so
// what was accepted once is accepted again.
void expectAccepted(Doc const& d) {
  SCOPED_TRACE(d.name);
  try {
    ParameterSet const p = ParameterSet::make(d.doc);
    // Writing changes the form of some documents. A dotted key of 201 steps comes back as 200
    // nested tables, so the second reading meets the limit through written brackets and not
    // through a key path.
    EXPECT_EQ(ParameterSet::make(p.to_string()), p);
    EXPECT_EQ(ParameterSet::make(p.to_indented_string()), p);
  } catch (fhicl::exception const& e) {
    ADD_FAILURE() << e.what();
  }
}

// Also shows that a refusal comes quickly and without much memory, since doublings(30) would need
// thousands of millions of values if it were built before being measured.
TEST(FhiclLimits, RefusesDocumentsTooDeepOrTooLarge) {
  for (auto const& c : tooDeepCases()) expectRefused(c);
  for (auto const& c : tooLargeCases()) expectRefused(c);
}

TEST(FhiclLimits, AcceptsDocumentsAtTheLimits) {
  for (auto const& d : deepestDocs()) expectAccepted(d);
  for (auto const& d : largestDocs()) expectAccepted(d);
  // The copies are whole, not cut short to fit.
  ParameterSet const p = ParameterSet::make(localChain(maxNesting));
  // Starting at t199, each of the 199 ".t" steps enters the copy of the definition before it and
  // the last one reaches t0, whose x is 1. Cutting the chain short anywhere would make this path
  // fail.
  EXPECT_EQ(p.get<int>("t" + std::to_string(maxNesting - 1) + repeat(".t", maxNesting - 1) + ".x"),
            1);
}

// Runs f on a thread with a 1 MiB stack, as small as the stacks of worker
// threads; a walk that recursed as deep as a document asked would overflow it.
void onSmallStack(std::function<void()> const& f) {
  // The ASSERT macros leave the enclosing function with a plain return, which is why this helper
  // returns void.
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, std::size_t{1} << 20), 0);
  pthread_t thread;
  // Without captures the lambda converts to the plain function pointer that pthread_create takes,
  // so f has to travel through the void pointer argument.
  auto run = [](void* job) -> void* {
    (*static_cast<std::function<void()> const*>(job))();
    return nullptr;
  };
  // The new thread gets a pointer to the caller's f, not a copy. It stays valid because this
  // function joins the thread before returning. The const_cast is only there to fit the void*
  // parameter; the thread casts back to a const pointer. An exception leaving f would end the
  // process, since nothing on that thread catches it.
  ASSERT_EQ(::pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
}

// Repeats the deepest cases where a recursion without a bound, or with large frames, would crash
// instead of passing unnoticed on the main thread's bigger stack.
TEST(FhiclLimits, DeepestDocumentsFitASmallStack) {
  onSmallStack([] {
    // Reading, writing and reading again, copying, comparing, reading as
    // sets, destroying: every walk over the deepest trees.
    for (auto const& d : deepestDocs()) {
      expectAccepted(d);
      ParameterSet const p = ParameterSet::make(d.doc);
      // The copy, the comparison and the destruction of both sets at the end of each round all
      // walk the tree, so each has to fit the small stack.
      ParameterSet const copy = p;
      EXPECT_EQ(copy, p);
      // Reads every top-level table as a set of its own. A document whose top level holds no table
      // simply gives no names here.
      for (auto const& name : p.get_pset_names()) EXPECT_NO_THROW(p.get<ParameterSet>(name));
    }
    // A refusal has to fit as well: the exception unwinds through the nested calls and destroys
    // the part of the tree built so far.
    for (auto const& c : tooDeepCases()) expectRefused(c);
  });
}

}  // namespace
